// 16550 register map: offsets from the base port and the bits the driver and
// the simulated chip use, named as the PC16550D datasheet names them.
#pragma once

// DLAB = 0
#define UART_RX   0  // In:  receive buffer (pops the receive FIFO)
#define UART_TX   0  // Out: transmit holding register (pushes the transmit FIFO)
#define UART_IER  1  // In/Out: interrupt enable
// DLAB = 1
#define UART_DLL  0  // In/Out: divisor latch, low byte
#define UART_DLM  1  // In/Out: divisor latch, high byte
// DLAB don't care
#define UART_IIR  2  // In:  interrupt identification
#define UART_FCR  2  // Out: FIFO control
#define UART_LCR  3  // In/Out: line control
#define UART_MCR  4  // In/Out: modem control
#define UART_LSR  5  // In:  line status
#define UART_MSR  6  // In:  modem status
#define UART_SCR  7  // In/Out: scratch

#define UART_PORT_COUNT 8  // offsets 0 to 7: what the port grant must cover

#define UART_FCR_ENABLE_FIFO 0x01  // changing it clears both FIFOs
#define UART_FCR_CLEAR_RCVR  0x02
#define UART_FCR_CLEAR_XMIT  0x04
#define UART_FCR_TRIGGER_14  0xC0
#define UART_FCR_TRIGGER_MASK 0xC0

#define UART_LCR_WLEN5 0x00
#define UART_LCR_WLEN8 0x03  // word length code in bits 0-1: 5 + code
#define UART_LCR_WLEN_MASK 0x03
#define UART_LCR_STOP  0x04  // 2 stop bits (1.5 with 5-bit words)
#define UART_LCR_PARITY 0x08
#define UART_LCR_EPAR  0x10
#define UART_LCR_SPAR  0x20
#define UART_LCR_SBC   0x40  // break
#define UART_LCR_DLAB  0x80  // offsets 0 and 1 reach the divisor latch

#define UART_MCR_DTR  0x01
#define UART_MCR_RTS  0x02
#define UART_MCR_OUT1 0x04
#define UART_MCR_OUT2 0x08
#define UART_MCR_LOOP 0x10  // loopback: RTS->CTS, DTR->DSR, OUT1->RI, OUT2->DCD
#define UART_MCR_MASK 0x1F

#define UART_LSR_DR   0x01  // data ready: the receive FIFO holds a byte
#define UART_LSR_OE   0x02  // overrun: a byte arrived with the receive FIFO full
#define UART_LSR_PE   0x04
#define UART_LSR_FE   0x08
#define UART_LSR_BI   0x10
#define UART_LSR_THRE 0x20  // transmit FIFO empty (not "room for one more")
#define UART_LSR_TEMT 0x40  // transmit FIFO and shift register both empty
#define UART_LSR_FIFOE 0x80
#define UART_LSR_ERRORS (UART_LSR_OE | UART_LSR_PE | UART_LSR_FE | UART_LSR_BI)  // cleared by a read

#define UART_MSR_DCTS 0x01  // delta bits 0-3, cleared by every read
#define UART_MSR_DDSR 0x02
#define UART_MSR_TERI 0x04
#define UART_MSR_DDCD 0x08
#define UART_MSR_CTS  0x10
#define UART_MSR_DSR  0x20
#define UART_MSR_RI   0x40
#define UART_MSR_DCD  0x80

#define UART_IIR_NO_INT  0x01
#define UART_IIR_FIFOS   0xC0

#define UART_FIFO_SIZE 16
#define UART_CLOCK_HZ 1843200  // divisor = UART_CLOCK_HZ / (16 * baud)
