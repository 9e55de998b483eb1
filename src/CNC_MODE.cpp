// Operating modes. The program keeps no copy of the machine's mode: every
// change begins by asking the machine.
#include "CNC_MODE.h"

#include "UART.h"
#include "frame.h"

// «{ESC}ab:{CR}{SUB}» out, 6 bytes; the same layout back with the letters of `reply`.
static unsigned char mode_command(int PORT, const char* frame, const char* reply) {
    unsigned char Send[6];
    unsigned char Receive[6];
    frame_fill(Send, frame);
    exchange_query(PORT, Send, sizeof Send, Receive, sizeof Receive);
    for (int index = 0; index < 6; ++index)
        if (Receive[index] != static_cast<unsigned char>(reply[index])) {
            UART_Reply_Mismatch("mode command");
            return 255;
        }
    return 0;
}

unsigned char CNC_RETURN_LOCAL_MODE(int PORT) { return mode_command(PORT, "\x1BLO:\r\x1A", "\x1BLO:\r\x1A"); }
unsigned char CNC_START_DCC_MODE(int PORT) { return mode_command(PORT, "\x1BLI:\r\x1A", "\x1BLI:\r\x1A"); }
unsigned char CNC_START_HPGL_LINE_MODE(int PORT) { return mode_command(PORT, "\x1BLM:\r\x1A", "\x1BLM:\r\x1A"); }
// The machine answers file mode with F then L, not the «FM» it was sent.
unsigned char CNC_START_HPGL_FILE_MODE(int PORT) { return mode_command(PORT, "\x1B" "FM:\r\x1A", "\x1B" "FL:\r\x1A"); }

// Reply «{ESC}MD:d{CR}{SUB}», 7 bytes. The digit is tested only with strict
// replies: a mode that is no digit must not let the motion after it go on.
unsigned char CNC_OUTPUT_CURRENT_MODE(int PORT) {
    unsigned char Send[6];
    unsigned char Receive[7];
    frame_fill(Send, "\x1BMD:\r\x1A");
    exchange_query(PORT, Send, sizeof Send, Receive, sizeof Receive);
    int mode = 0;  // converted so that strict replies test it; the result is taken from the byte
    const ReplyField digit[] = {{4, 1, 0, &mode}};
    if (!reply_check(Receive, "\x1BMD:#\r\x1A", sizeof Receive, digit, 1, "mode query")) return 255;
    return static_cast<unsigned char>(Receive[4] - '0');
}

// «{ESC}.){CR}{SUB}», 5 bytes, no reply: takes either HPGL mode to local mode.
unsigned char CNC_HPGL_PLOTTER_OFF(int PORT) {
    unsigned char Send[5];
    frame_fill(Send, "\x1B.)\r\x1A");
    exchange_command(PORT, Send, sizeof Send);
    return 0;
}

static unsigned char start_mode(int PORT, int MODE) {
    switch (MODE) {
        case CNC_MODE_DCC: return CNC_START_DCC_MODE(PORT);
        case CNC_MODE_HPGL_LINE: return CNC_START_HPGL_LINE_MODE(PORT);
        case CNC_MODE_HPGL_FILE: return CNC_START_HPGL_FILE_MODE(PORT);
    }
    return 0;
}

unsigned char CNC_CHANGE_MODE(int PORT, int MODE) {
    UART_Wait_Drain(PORT);
    const unsigned char current = CNC_OUTPUT_CURRENT_MODE(PORT);
    if (current > CNC_MODE_HPGL_FILE || MODE < CNC_MODE_LOCAL || MODE > CNC_MODE_HPGL_FILE || MODE == current)
        return 0;
    if (current == CNC_MODE_HPGL_LINE || current == CNC_MODE_HPGL_FILE) {
        // An HPGL mode is always left with plotter off, which alone reaches local mode.
        CNC_HPGL_PLOTTER_OFF(PORT);
        start_mode(PORT, MODE);
    } else if (MODE == CNC_MODE_LOCAL) {
        CNC_RETURN_LOCAL_MODE(PORT);  // from DCC
    } else {
        start_mode(PORT, MODE);
    }
    return 0;
}
