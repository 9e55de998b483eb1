// Serial port driver for a 16550 at a base port (0x3F8 on the PC's first port).
#include "UART.h"

#include <cstdio>

#include "port_io.h"
#include "uart_regs.h"

// The driver's only variable: which wait gave up first, if any. The chip's
// registers hold the rest of the state.
static UART_Fault link_fault = UART_FAULT_NONE;
static bool strict_replies = false;
// Held as a pointer, not copied, so the name given to UART_Reply_Mismatch must stay valid for as
// long as UART_Fault_Text may be asked about the fault.
static const char* mismatched_reply = "";

static unsigned short reg(int PORT, int offset) { return static_cast<unsigned short>(PORT + offset); }

char Open_Port(int PORT) { return static_cast<char>(port_grant(static_cast<unsigned long>(PORT), UART_PORT_COUNT, 1)); }

char UART_Drop_Privileges() { return static_cast<char>(port_drop_privileges()); }

// Baud is the divisor itself, not a rate: with the PC's usual 115200 base, 3 gives 38400 and is
// split into low byte 3 and high byte 0. Parity, Stop_bit and lenght are simply ORed together, so
// each must already sit in its line control bit position.
void Config_Port(int PORT, int Baud, unsigned char Parity, unsigned char Stop_bit, unsigned char lenght) {
    // Must come before DLAB is set, because the interrupt enable register shares its offset with
    // the divisor's high byte.
    port_out(reg(PORT, UART_IER), 0x00);
    port_out(reg(PORT, UART_LCR), UART_LCR_DLAB);
    port_out(reg(PORT, UART_DLL), static_cast<unsigned char>(Baud & 0xFF));
    port_out(reg(PORT, UART_DLM), static_cast<unsigned char>((Baud >> 8) & 0xFF));
    // Writing the format without the DLAB bit also turns the first two offsets back into the data
    // and interrupt enable registers.
    port_out(reg(PORT, UART_LCR), static_cast<unsigned char>(Parity | Stop_bit | lenght));
    port_out(reg(PORT, UART_FCR), UART_FCR_ENABLE_FIFO | UART_FCR_CLEAR_RCVR | UART_FCR_CLEAR_XMIT | UART_FCR_TRIGGER_14);
    port_out(reg(PORT, UART_MCR), 0x00);
}

void Set_RTS(int PORT) { port_out(reg(PORT, UART_MCR), port_in(reg(PORT, UART_MCR)) | UART_MCR_RTS); }
// The complement is computed as an int, so the mask with 0xFF brings it back to a register byte;
// the other modem control bits are written back as read.
void Reset_RTS(int PORT) { port_out(reg(PORT, UART_MCR), port_in(reg(PORT, UART_MCR)) & ~UART_MCR_RTS & 0xFF); }
void Set_DTR(int PORT) { port_out(reg(PORT, UART_MCR), port_in(reg(PORT, UART_MCR)) | UART_MCR_DTR); }
void Reset_DTR(int PORT) { port_out(reg(PORT, UART_MCR), port_in(reg(PORT, UART_MCR)) & ~UART_MCR_DTR & 0xFF); }

unsigned char UART_GET_CTS(int PORT) { return port_in(reg(PORT, UART_MSR)) & UART_MSR_CTS; }
unsigned char UART_GET_RTS(int PORT) { return port_in(reg(PORT, UART_MCR)) & UART_MCR_RTS; }

char Transmit(int PORT, unsigned char val) {
    port_out(reg(PORT, UART_TX), val);
    return 0;
}

char Receive(int PORT) { return static_cast<char>(port_in(reg(PORT, UART_RX))); }

char Is_Data_Ready(int PORT) { return static_cast<char>(port_in(reg(PORT, UART_LSR)) & UART_LSR_DR); }

// Tests TEMT, which also covers the shift register: it is set once the last bit has left, later
// than the THRE that UART_Send_Buffer waits for.
char UART_Empty_Data_Holding_Register(int PORT) {
    return static_cast<char>(port_in(reg(PORT, UART_LSR)) & UART_LSR_TEMT);
}

// Polls `done` until it holds or `limit_us` passes; a passed limit latches `fault`.
template <typename Condition>
static bool wait_until(Condition done, uint64_t limit_us, UART_Fault fault) {
    // A fault latched earlier fails every later wait at once, without polling, so the first cause
    // is kept until UART_Clear_Fault.
    if (link_fault != UART_FAULT_NONE) return false;
    const uint64_t start = port_clock_us();
    for (;;) {
        if (done()) return true;
        if (port_clock_us() - start > limit_us) {
            link_fault = fault;
            return false;
        }
    }
}

bool UART_Wait_Ready(int PORT) {
    return wait_until([PORT] { return UART_GET_CTS(PORT) != 0; }, UART_READY_LIMIT_US, UART_FAULT_READY);
}

bool UART_Wait_Release(int PORT) {
    return wait_until([PORT] { return UART_GET_CTS(PORT) == 0; }, UART_RELEASE_LIMIT_US, UART_FAULT_RELEASE);
}

bool UART_Wait_Drain(int PORT) {
    return wait_until([PORT] { return UART_Empty_Data_Holding_Register(PORT) != 0; }, UART_DRAIN_LIMIT_US,
                      UART_FAULT_DRAIN);
}

// Room for a whole FIFO load: THRE means the transmit FIFO is empty. A byte
// written while the FIFO is full is lost on a real 16550, so a frame longer
// than the FIFO goes out as FIFO-sized loads, each after THRE.
static bool wait_transmit_fifo_empty(int PORT) {
    return wait_until([PORT] { return (port_in(reg(PORT, UART_LSR)) & UART_LSR_THRE) != 0; }, UART_DRAIN_LIMIT_US,
                      UART_FAULT_DRAIN);
}

void UART_Send_Buffer(int PORT, const unsigned char* Buffer, int Nb) {
    for (int index = 0; index < Nb; ++index) {
        // With a 16-byte FIFO, a 40-byte frame waits before bytes 0, 16 and 32. The exchange
        // helpers ignore the result of their ready wait, so this break is what keeps a faulted
        // link from sending.
        if (index % UART_FIFO_SIZE == 0 && !wait_transmit_fifo_empty(PORT)) break;
        Transmit(PORT, Buffer[index]);
    }
    putchar('\n');
}

int UART_Read_Buffer(int PORT, unsigned char* Receive, int Nb) {
    int got = 0;
    if (Nb > 0 && link_fault == UART_FAULT_NONE) {
        // One start time serves the whole reply, so the limit bounds the total and is not renewed
        // by each byte.
        const uint64_t start = port_clock_us();
        while (got < Nb) {
            if (Is_Data_Ready(PORT)) {
                Receive[got++] = port_in(reg(PORT, UART_RX));
            } else if (port_clock_us() - start > UART_REPLY_LIMIT_US) {
                link_fault = UART_FAULT_REPLY;
                break;
            }
        }
    }
    // On a link already faulted nothing is read and the whole buffer is zeroed, so the caller does
    // not check leftovers of an earlier reply.
    for (int index = got; index < Nb; ++index) Receive[index] = 0;
    return got;
}

UART_Fault UART_Link_Fault() { return link_fault; }

const char* UART_Fault_Text(UART_Fault fault) {
    switch (fault) {
        case UART_FAULT_NONE: return "no fault";
        case UART_FAULT_READY: return "the machine never raised CTS (ready)";
        case UART_FAULT_RELEASE: return "the machine never dropped CTS after a command";
        case UART_FAULT_DRAIN: return "the UART's transmitter never emptied";
        case UART_FAULT_REPLY: return "the machine's reply never arrived in full";
        case UART_FAULT_BAD_REPLY: {
            // Static because the pointer outlives the call; the next request for this text
            // overwrites it.
            static char text[96];
            snprintf(text, sizeof text, "the machine's %s reply did not match its layout", mismatched_reply);
            return text;
        }
    }
    return "unknown fault";
}

void UART_Clear_Fault() { link_fault = UART_FAULT_NONE; }

void UART_Set_Strict_Replies(bool strict) { strict_replies = strict; }
bool UART_Strict_Replies() { return strict_replies; }

void UART_Reply_Mismatch(const char* reply) {
    // A timed-out reply is zero-filled and then fails its layout too; testing the latch here keeps
    // the timeout as the reported cause.
    if (!strict_replies || link_fault != UART_FAULT_NONE) return;
    mismatched_reply = reply;
    link_fault = UART_FAULT_BAD_REPLY;
}
