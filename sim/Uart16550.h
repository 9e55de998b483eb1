// A register-level 16550: divisor latch under DLAB, FIFOs of 16 bytes each
// way, line and modem status, loopback. The transmit side shifts bytes out at
// the programmed rate; a byte written to a full transmit FIFO is lost, as on
// the real chip, and the loss is logged.
#pragma once
#include <cstdint>
#include <deque>

#include "Scheduler.h"
#include "WireLog.h"

namespace sim {

class Uart16550 {
public:
    // The far end of the line.
    class Line {
    public:
        virtual ~Line() = default;
        // A character has left the shift register.
        virtual void on_character(unsigned char byte) = 0;
    };

    Uart16550(Scheduler& clock, WireLog& log) : clock_(clock), log_(log) {}
    void attach(Line* line) { line_ = line; }

    unsigned char read(int offset);
    void write(int offset, unsigned char value);

    // Inputs from the far end.
    void set_cts(bool asserted);
    bool cts_input() const { return cts_in_; }
    void receive(unsigned char byte);  // a character that has finished arriving

    // Time one character takes on the line at the programmed settings.
    Nanos character_time() const;
    int divisor() const { return divisor_; }
    unsigned char line_control() const { return lcr_; }
    unsigned char modem_control() const { return mcr_; }
    bool transmitter_empty() const { return tx_fifo_.empty() && !shifting_; }
    size_t receive_pending() const { return rx_fifo_.size(); }

    uint64_t lost_on_transmit() const { return lost_tx_; }
    uint64_t lost_on_receive() const { return lost_rx_; }

private:
    bool fifo_on() const { return (fcr_ & 0x01) != 0; }
    size_t fifo_capacity() const;
    unsigned char line_status() const;
    unsigned char modem_status() const;
    void start_shifting();
    void finish_character();

    Scheduler& clock_;
    WireLog& log_;
    Line* line_ = nullptr;

    int divisor_ = 12;  // whatever the BIOS left: 9600 baud
    unsigned char ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
    unsigned char lsr_errors_ = 0;   // OE, PE, FE, BI: held until LSR is read
    unsigned char msr_deltas_ = 0;   // held until MSR is read
    bool cts_in_ = false;

    std::deque<unsigned char> tx_fifo_, rx_fifo_;
    bool shifting_ = false;          // a character is in the shift register
    bool load_scheduled_ = false;    // the shift register will take the FIFO head
    unsigned char shift_byte_ = 0;
    uint64_t lost_tx_ = 0, lost_rx_ = 0;
};

}  // namespace sim
