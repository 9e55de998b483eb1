// Link set-up, the two position queries, and the auxiliary queries and
// contouring parameters of the machine.
#include "CNC.h"

#include "UART.h"
#include "frame.h"
#include "uart_regs.h"

unsigned char Initialisation(int PORT) {
    if (Open_Port(PORT) != 0) return 255;  // no grant: touching a port would end the process
    Config_Port(PORT, 3, 0, 0, UART_LCR_WLEN8);  // divisor 3: 38400 baud from 1.8432 MHz; 8N1
    Set_DTR(PORT);
    Set_RTS(PORT);
    return 0;
}

// Position reply «X:␠dddddd;Y:␠dddddd;Z:␠dddddd;{CR}{SUB}», 32 bytes.
static const char POSITION_REPLY[] = "X: ######;Y: ######;Z: ######;\r\x1A";
enum { POSITION_REPLY_LENGTH = 32, POSITION_X_AT = 3, POSITION_Y_AT = 13, POSITION_Z_AT = 23, POSITION_FIELD = 6 };

// «OC» skips the first character of each field (a sign or a digit); «@OC» reads all six.
static unsigned char check_position(const unsigned char* Receive, int skip, int* X, int* Y, int* Z) {
    const ReplyField fields[] = {{POSITION_X_AT, POSITION_FIELD, skip, X},
                                 {POSITION_Y_AT, POSITION_FIELD, skip, Y},
                                 {POSITION_Z_AT, POSITION_FIELD, skip, Z}};
    return reply_check(Receive, POSITION_REPLY, POSITION_REPLY_LENGTH, fields, 3, "position") ? CNC_OK : CNC_BAD_REPLY;
}

unsigned char CNC_OUTPUT_COMMANDED_POSITION(int PORT, int* X, int* Y, int* Z) {
    unsigned char Send[5];
    unsigned char Receive[POSITION_REPLY_LENGTH];
    frame_fill(Send, "OC;\r\x1A");
    exchange_query(PORT, Send, sizeof Send, Receive, sizeof Receive, true);
    return check_position(Receive, 1, X, Y, Z);
}

unsigned char CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION(int PORT, int* X, int* Y, int* Z) {
    unsigned char Send[6];
    unsigned char Receive[POSITION_REPLY_LENGTH];
    frame_fill(Send, "@OC;\r\x1A");
    exchange_query(PORT, Send, sizeof Send, Receive, sizeof Receive);  // read at once: no wait for drain
    return check_position(Receive, 0, X, Y, Z);
}

// «@CL␠ddddd;{CR}{SUB}{NUL}», 13 bytes: the array is one longer than the
// frame and zero-filled, and its {NUL} goes out too.
unsigned char CNC_CONTOURING_SEGMENT_LENGTH(int PORT, int d) {
    unsigned char Send[13] = {};
    std::memcpy(Send, "@CL 00000;\r\x1A", 12);
    // A negative length would put bytes below '0' into the digits.
    if (d > 32767 || d < 0) return CNC_PARAMETER_OUT_OF_RANGE;
    frame_put_digits(Send, 4, 5, d);
    exchange_command(PORT, Send, sizeof Send);
    return CNC_OK;
}

// «@CA␠dd;{CR}{SUB}», 9 bytes.
unsigned char CNC_CONTOURING_ANGLE(int PORT, int a) {
    unsigned char Send[9];
    frame_fill(Send, "@CA 00;\r\x1A");
    if (a > 90 || a < 0) return CNC_PARAMETER_OUT_OF_RANGE;  // negative: as for the segment length
    frame_put_digits(Send, 4, 2, a);
    exchange_command(PORT, Send, sizeof Send);
    return CNC_OK;
}

// Reply «X:ddd;Y:ddd;Z:ddd;␠␠{CR}{SUB}», 22 bytes: no space after the colons.
unsigned char CNC_OUTPUT_SCALE_FACTORS(int PORT, int* X, int* Y, int* Z) {
    unsigned char Send[5];
    unsigned char Receive[22];
    frame_fill(Send, "OF;\r\x1A");
    exchange_query(PORT, Send, sizeof Send, Receive, sizeof Receive);
    const ReplyField fields[] = {{2, 3, 0, X}, {8, 3, 0, Y}, {14, 3, 0, Z}};
    return reply_check(Receive, "X:###;Y:###;Z:###;  \r\x1A", sizeof Receive, fields, 3, "scale factors") ? CNC_OK
                                                                                                         : CNC_BAD_REPLY;
}

// The machine must report exactly 999424 bytes, in exactly this layout.
unsigned char CNC_OUTPUT_BUFFER_TOTAL_BYTE_COUNT(int PORT) {
    unsigned char Send[6];
    unsigned char Receive[18];
    unsigned char Test[18];
    frame_fill(Send, "\x1B" "BT:\r\x1A");
    frame_fill(Test, "\x1B" "BT: 0000999424 \r\x1A");
    exchange_query(PORT, Send, sizeof Send, Receive, sizeof Receive);
    for (int index = 0; index < 18; ++index)
        if (Receive[index] != Test[index]) {
            UART_Reply_Mismatch("buffer byte count");
            return CNC_BAD_REPLY;
        }
    return CNC_OK;
}
