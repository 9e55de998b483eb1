// XY and Z motion. Every relative move asks for HPGL line mode and the
// commanded position first, and refuses (sends as zero) an offset whose
// target would leave the working range.
#include "CNC_MOVE.h"

#include <cstdio>
#include <cstring>

#include "CNC.h"
#include "CNC_MODE.h"
#include "UART.h"
#include "frame.h"

// «VS␠dd.0;{CR}{SUB}», 10 bytes: speed digits at 3-4.
unsigned char CNC_VELOCITY_SELECT(int PORT, unsigned char vs) {
    unsigned char Send[10];
    frame_fill(Send, "VS 60.0;\r\x1A");
    frame_put_speed(Send, 3, vs);
    exchange_command(PORT, Send, sizeof Send);
    return 0;
}

// «PA␠0ddddd,␠0ddddd;{CR}{SUB}», 20 bytes: X digits at 4-8, Y at 12-16.
enum { PLOT_X_SIGN = 3, PLOT_X_AT = 4, PLOT_Y_SIGN = 11, PLOT_Y_AT = 12, PLOT_DIGITS = 5 };

unsigned char CNC_PLOT_ABSOLUTE(int PORT, int PosX, int PosY) {
    unsigned char Send[20];
    frame_fill(Send, "PA 000000, 000000;\r\x1A");
    if (PosX > CNC_X_MAX || PosX < 0) return CNC_X_OUT_OF_RANGE;
    frame_put_digits(Send, PLOT_X_AT, PLOT_DIGITS, PosX);
    if (PosY > CNC_Y_MAX || PosY < 0) return CNC_Y_OUT_OF_RANGE;
    frame_put_digits(Send, PLOT_Y_AT, PLOT_DIGITS, PosY);
    UART_Send_Buffer(PORT, Send, sizeof Send);  // bare send: no wait before or after
    return CNC_OK;
}

// Fills a sign position and its digits with a relative offset when the target
// stays within 1 .. max - 1; otherwise leaves the template's zeros.
// The sum is taken in 64 bits: a position from a garbled reply and a large
// offset must not overflow into an accepted target.
static bool relative_accepted(int current, int offset, int max) {
    const long long target = static_cast<long long>(current) + offset;
    return offset >= 0 ? target <= max - 1 : target > 0;
}

static bool put_relative(unsigned char* Send, int sign_at, int digits, int current, int offset, int max) {
    if (!relative_accepted(current, offset, max)) return false;
    if (offset >= 0) {
        frame_put_digits(Send, sign_at + 1, digits, offset);
        return true;
    }
    Send[sign_at] = '-';
    frame_put_digits(Send, sign_at + 1, digits, -offset);
    return true;
}

// «PR␠sddddd,␠sddddd;{CR}{SUB}», 20 bytes.
unsigned char CNC_PLOT_RELATIVE(int PORT, int* X, int* Y, int* Z, int PosX, int PosY) {
    unsigned char Send[20];
    frame_fill(Send, "PR 000000, 000000;\r\x1A");
    CNC_CHANGE_MODE(PORT, CNC_MODE_HPGL_LINE);
    CNC_OUTPUT_COMMANDED_POSITION(PORT, X, Y, Z);
    const int x = *X;
    const int y = *Y;
    put_relative(Send, PLOT_X_SIGN, PLOT_DIGITS, x, PosX, CNC_X_MAX);
    put_relative(Send, PLOT_Y_SIGN, PLOT_DIGITS, y, PosY, CNC_Y_MAX);
    UART_Send_Buffer(PORT, Send, sizeof Send);  // at once, refused or not
    CNC_CHANGE_MODE(PORT, CNC_MODE_HPGL_LINE);
    CNC_OUTPUT_COMMANDED_POSITION(PORT, X, Y, Z);
    return 0;
}

// «@HM;{CR}{SUB}», 6 bytes, sent at once: callers put their own waits around it.
void CNC_Init_XYZ(int PORT) {
    unsigned char Send[6];
    frame_fill(Send, "@HM;\r\x1A");
    UART_Send_Buffer(PORT, Send, sizeof Send);
}

unsigned char CNC_MOVE_XY(int PORT, int* X, int* Y, int* Z, unsigned char vs, int PosX, int PosY) {
    CNC_VELOCITY_SELECT(PORT, vs);
    CNC_CHANGE_MODE(PORT, CNC_MODE_HPGL_LINE);
    CNC_OUTPUT_COMMANDED_POSITION(PORT, X, Y, Z);
    const unsigned char ErrorPos = CNC_PLOT_ABSOLUTE(PORT, PosX, PosY);
    if (ErrorPos != 0) return ErrorPos;
    CNC_CHANGE_MODE(PORT, CNC_MODE_HPGL_LINE);
    CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION(PORT, X, Y, Z);
    return 0;
}

// «@ZD␠dd.0;{CR}{SUB}{NUL}», 12 bytes: the array is zero-filled and one
// longer than the frame, and its {NUL} goes out too. Speed digits at 4-5.
unsigned char CNC_VELOCITY_Z(int PORT, unsigned char zd) {
    unsigned char Send[12] = {};
    std::memcpy(Send, "@ZD 60.0;\r\x1A", 11);
    frame_put_speed(Send, 4, zd);
    exchange_command(PORT, Send, sizeof Send);
    return 0;
}

// «@ZD␠sdddd;{CR}», 11 bytes: sign at 4, digits at 5-8, and no {SUB}.
unsigned char CNC_ZAXIS_RELATIVE_MOVE(int PORT, int* X, int* Y, int* Z, int PosZ) {
    unsigned char Send[11];
    frame_fill(Send, "@ZD 00000;\r");
    CNC_OUTPUT_COMMANDED_POSITION(PORT, X, Y, Z);
    const int z = *Z;
    if (PosZ < 0 && relative_accepted(z, PosZ, CNC_Z_MAX)) fputs("ok", stdout);
    put_relative(Send, 4, 4, z, PosZ, CNC_Z_MAX);
    UART_Wait_Ready(PORT);
    UART_Send_Buffer(PORT, Send, sizeof Send);
    CNC_CHANGE_MODE(PORT, CNC_MODE_HPGL_LINE);
    CNC_OUTPUT_COMMANDED_POSITION(PORT, X, Y, Z);
    // The machine is released only after the two exchanges that follow the move.
    UART_Wait_Release(PORT);
    return 0;
}

// «@ZA␠dddd;{CR}{SUB}», 11 bytes: target digits at 4-7.
unsigned char CNC_ZAXIS_ABSOLUTE_MOVE(int PORT, int PosZ) {
    unsigned char Send[11];
    frame_fill(Send, "@ZA 0000;\r\x1A");
    // A negative target would put bytes below '0' into the digits.
    if (PosZ > CNC_Z_MAX || PosZ < 0) return CNC_PARAMETER_OUT_OF_RANGE;
    frame_put_digits(Send, 4, 4, PosZ);
    exchange_command(PORT, Send, sizeof Send);
    return 0;
}

unsigned char CNC_MOVE_Z(int PORT, int* X, int* Y, int* Z, unsigned char zd, int PosZ) {
    CNC_VELOCITY_Z(PORT, zd);
    CNC_CHANGE_MODE(PORT, CNC_MODE_HPGL_LINE);
    CNC_OUTPUT_COMMANDED_POSITION(PORT, X, Y, Z);
    const unsigned char ErrorPos = CNC_ZAXIS_ABSOLUTE_MOVE(PORT, PosZ);
    if (ErrorPos != 0) return ErrorPos;
    CNC_CHANGE_MODE(PORT, CNC_MODE_HPGL_LINE);
    CNC_OUTPUT_ABSOLUTE_COMMANDED_POSITION(PORT, X, Y, Z);
    return 0;
}
