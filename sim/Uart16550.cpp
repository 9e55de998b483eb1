// Register behaviour follows the PC16550D datasheet as the notes on the
// hardware record it: THRE is "transmit FIFO empty", TEMT adds the shift
// register, a read of LSR clears the error bits and a read of MSR the deltas.
#include "Uart16550.h"

#include "../src/uart_regs.h"

namespace sim {

size_t Uart16550::fifo_capacity() const { return fifo_on() ? UART_FIFO_SIZE : 1; }

Nanos Uart16550::character_time() const {
    const int data_bits = 5 + (lcr_ & UART_LCR_WLEN_MASK);
    const int stop_bits = (lcr_ & UART_LCR_STOP) ? 2 : 1;
    const int parity_bits = (lcr_ & UART_LCR_PARITY) ? 1 : 0;
    const int bits = 1 + data_bits + parity_bits + stop_bits;
    const uint64_t divisor = divisor_ == 0 ? 65536 : static_cast<uint64_t>(divisor_);
    return bits * divisor * 16 * kSecond / UART_CLOCK_HZ;
}

unsigned char Uart16550::line_status() const {
    unsigned char lsr = lsr_errors_;
    if (!rx_fifo_.empty()) lsr |= UART_LSR_DR;
    if (tx_fifo_.empty()) lsr |= UART_LSR_THRE;
    if (transmitter_empty()) lsr |= UART_LSR_TEMT;
    return lsr;
}

unsigned char Uart16550::modem_status() const {
    unsigned char msr = msr_deltas_;
    if (mcr_ & UART_MCR_LOOP) {
        if (mcr_ & UART_MCR_RTS) msr |= UART_MSR_CTS;
        if (mcr_ & UART_MCR_DTR) msr |= UART_MSR_DSR;
        if (mcr_ & UART_MCR_OUT1) msr |= UART_MSR_RI;
        if (mcr_ & UART_MCR_OUT2) msr |= UART_MSR_DCD;
    } else if (cts_in_) {
        msr |= UART_MSR_CTS;
    }
    return msr;
}

unsigned char Uart16550::read(int offset) {
    const bool dlab = (lcr_ & UART_LCR_DLAB) != 0;
    switch (offset) {
        case UART_RX:
            if (dlab) return static_cast<unsigned char>(divisor_ & 0xFF);
            if (rx_fifo_.empty()) return 0;
            {
                const unsigned char byte = rx_fifo_.front();
                rx_fifo_.pop_front();
                return byte;
            }
        case UART_IER: return dlab ? static_cast<unsigned char>(divisor_ >> 8) : ier_;
        case UART_IIR: return static_cast<unsigned char>(UART_IIR_NO_INT | (fifo_on() ? UART_IIR_FIFOS : 0));
        case UART_LCR: return lcr_;
        case UART_MCR: return mcr_;
        case UART_LSR: {
            const unsigned char lsr = line_status();
            lsr_errors_ = 0;
            return lsr;
        }
        case UART_MSR: {
            const unsigned char msr = modem_status();
            msr_deltas_ = 0;
            return msr;
        }
        case UART_SCR: return scr_;
    }
    return 0xFF;
}

void Uart16550::write(int offset, unsigned char value) {
    const bool dlab = (lcr_ & UART_LCR_DLAB) != 0;
    switch (offset) {
        case UART_TX:
            if (dlab) {
                divisor_ = (divisor_ & 0xFF00) | value;
                return;
            }
            if (tx_fifo_.size() >= fifo_capacity()) {
                ++lost_tx_;
                log_.lost(clock_.now(), value, "(written to a full transmit FIFO)");
                return;
            }
            tx_fifo_.push_back(value);
            start_shifting();
            return;
        case UART_IER:
            if (dlab)
                divisor_ = (divisor_ & 0x00FF) | (value << 8);
            else
                ier_ = value & 0x0F;
            return;
        case UART_FCR: {
            const bool was_on = fifo_on();
            fcr_ = value & (UART_FCR_ENABLE_FIFO | UART_FCR_TRIGGER_MASK);
            // Changing the enable bit clears both FIFOs; the clear bits empty one
            // each, but never the shift register.
            if (was_on != fifo_on() || (value & UART_FCR_CLEAR_RCVR)) rx_fifo_.clear();
            if (was_on != fifo_on() || (value & UART_FCR_CLEAR_XMIT)) tx_fifo_.clear();
            return;
        }
        case UART_LCR: lcr_ = value; return;
        case UART_MCR: {
            const unsigned char before = modem_status() & UART_MSR_CTS;
            mcr_ = value & UART_MCR_MASK;
            if ((modem_status() & UART_MSR_CTS) != before) msr_deltas_ |= UART_MSR_DCTS;
            return;
        }
        case UART_SCR: scr_ = value; return;
    }
}

void Uart16550::set_cts(bool asserted) {
    if (asserted == cts_in_) return;
    cts_in_ = asserted;
    if (!(mcr_ & UART_MCR_LOOP)) msr_deltas_ |= UART_MSR_DCTS;
}

void Uart16550::receive(unsigned char byte) {
    // With the FIFO full the newest character is lost and the 16 kept.
    if (rx_fifo_.size() >= fifo_capacity()) {
        ++lost_rx_;
        lsr_errors_ |= UART_LSR_OE;
        log_.lost(clock_.now(), byte, "(arrived with the receive FIFO full: overrun)");
        return;
    }
    rx_fifo_.push_back(byte);
}

// The shift register takes the FIFO's head one bit time after it becomes
// free: a 17th byte written back to back does not find room in time.
void Uart16550::start_shifting() {
    if (shifting_ || load_scheduled_ || tx_fifo_.empty()) return;
    load_scheduled_ = true;
    clock_.after(character_time() / 10, [this] {
        load_scheduled_ = false;
        if (shifting_ || tx_fifo_.empty()) return;
        shift_byte_ = tx_fifo_.front();
        tx_fifo_.pop_front();
        shifting_ = true;
        clock_.after(character_time() - character_time() / 10, [this] { finish_character(); });
    });
}

void Uart16550::finish_character() {
    shifting_ = false;
    if (mcr_ & UART_MCR_LOOP)
        receive(shift_byte_);
    else if (line_)
        line_->on_character(shift_byte_);
    start_shifting();
}

}  // namespace sim
