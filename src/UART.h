// Serial port driver: a 16550 driven register by register through the port
// seam, and the three bounded waits that pace every exchange with the machine.
#pragma once
#include <cstdint>

char Open_Port(int PORT);
// Once the ports are granted: gives up the privileges that took them. 0 on success.
char UART_Drop_Privileges();
void Config_Port(int PORT, int Baud, unsigned char Parity, unsigned char Stop_bit, unsigned char lenght);
void Set_RTS(int PORT);
void Reset_RTS(int PORT);
void Set_DTR(int PORT);
void Reset_DTR(int PORT);
unsigned char UART_GET_CTS(int PORT);
unsigned char UART_GET_RTS(int PORT);
char Transmit(int PORT, unsigned char val);
char Receive(int PORT);
char Is_Data_Ready(int PORT);
char UART_Empty_Data_Holding_Register(int PORT);
void UART_Send_Buffer(int PORT, const unsigned char* Buffer, int Nb);
// Returns the number of bytes that arrived; on a timed-out read the rest of
// the buffer is filled with {NUL}, which no reply layout accepts.
int UART_Read_Buffer(int PORT, unsigned char* Receive, int Nb);

// The three waits. Each returns true when its condition held within its
// limit; otherwise it latches the link fault and returns false.
bool UART_Wait_Ready(int PORT);
bool UART_Wait_Release(int PORT);
bool UART_Wait_Drain(int PORT);

// How long each wait may take, in microseconds.
// Ready: the machine holds CTS low while it carries out a move, and the
// longest move of the working range at a slow speed takes some seconds.
constexpr uint64_t UART_READY_LIMIT_US = 30000000;
// Release: a machine drops CTS within a character or two of taking a frame.
constexpr uint64_t UART_RELEASE_LIMIT_US = 2000000;
// Drain and room in the transmit FIFO: 16 characters take 4.2 ms at 38400
// baud; the UART does not wait for CTS, so only a dead chip exceeds this.
constexpr uint64_t UART_DRAIN_LIMIT_US = 100000;
// A whole reply: the machine answers within milliseconds, and 32 bytes take 8.3 ms.
constexpr uint64_t UART_REPLY_LIMIT_US = 1000000;

// What the link was waiting for when a limit passed. Once a fault is latched
// the driver sends nothing more, so no command follows a machine that stopped.
enum UART_Fault {
    UART_FAULT_NONE = 0,
    UART_FAULT_READY,    // CTS never asserted
    UART_FAULT_RELEASE,  // CTS never dropped after a command
    UART_FAULT_DRAIN,    // the transmitter never emptied
    UART_FAULT_REPLY,    // a reply never arrived in full
    UART_FAULT_BAD_REPLY,  // a reply did not match its layout (strict replies only)
};
UART_Fault UART_Link_Fault();
// A reply that fails its layout is returned as 255 and the operation goes on.
// With strict replies (the programs turn them on) it is a link fault instead:
// a line that has lost step must not carry further motion. Strict replies
// also require digits in every value field.
void UART_Set_Strict_Replies(bool strict);
bool UART_Strict_Replies();
// Called by the command set when a reply fails its layout; `reply` names it.
void UART_Reply_Mismatch(const char* reply);
const char* UART_Fault_Text(UART_Fault fault);
void UART_Clear_Fault();
