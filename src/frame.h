// Frame building, the exchanges that carry frames, and reply checking, shared
// by the command set: a frame is a template of fixed bytes whose numeric
// positions are then overwritten; a reply is walked against its layout,
// literal bytes compared in order and value fields converted as the walk
// reaches them.
#pragma once
#include <cstring>

#include "UART.h"

// A query: wait for ready, send, read the whole reply of fixed length
// (after a wait for drain for the queries that want one).
inline void exchange_query(int PORT, const unsigned char* Send, int sent, unsigned char* Receive, int received,
                           bool drain = false) {
    UART_Wait_Ready(PORT);
    UART_Send_Buffer(PORT, Send, sent);
    if (drain) UART_Wait_Drain(PORT);
    UART_Read_Buffer(PORT, Receive, received);
}

// A command nothing answers: wait for ready, send, wait until the machine has taken it.
inline void exchange_command(int PORT, const unsigned char* Send, int sent) {
    UART_Wait_Ready(PORT);
    UART_Send_Buffer(PORT, Send, sent);
    UART_Wait_Release(PORT);
}

// Copies a template's bytes into a frame array of the same size.
template <int N>
inline void frame_fill(unsigned char (&frame)[N], const char* text) {
    std::memcpy(frame, text, N);
}

// Writes `width` digits of `value` from frame[at], most significant first.
// The digit of weight 10^k is (value / 10^k) mod 10 + '0', truncating, so a
// value wider than its field keeps only its last digits.
inline void frame_put_digits(unsigned char* frame, int at, int width, int value) {
    int weight = 1;
    for (int k = 1; k < width; ++k) weight *= 10;
    for (int k = 0; k < width; ++k, weight /= 10) frame[at + k] = static_cast<unsigned char>(value / weight % 10 + '0');
}

// The same for the two speeds, whose arithmetic is 8-bit unsigned.
inline void frame_put_speed(unsigned char* frame, int at, unsigned char speed) {
    frame[at] = static_cast<unsigned char>(speed / 10 % 10 + '0');
    frame[at + 1] = static_cast<unsigned char>(speed % 10 + '0');
}

// A value field of a reply: `width` characters from `at`, the first `skip` of
// them ignored, each contributing (byte - '0') times its weight; no digit test.
struct ReplyField {
    int at;
    int width;
    int skip;
    int* store;  // may be null: the field is passed over, not converted
};

inline int reply_value(const unsigned char* reply, const ReplyField& field) {
    int value = 0;
    for (int k = field.skip; k < field.width; ++k) value = value * 10 + (reply[field.at + k] - '0');
    return value;
}

// With strict replies every converted character of a field must be a digit,
// and a skipped one (the sign position of «OC») a digit or «-», as the machine
// writes it: any other byte there is a line that has lost step.
inline bool reply_digits(const unsigned char* reply, const ReplyField& field) {
    if (!UART_Strict_Replies()) return true;
    for (int k = 0; k < field.width; ++k) {
        const unsigned char c = reply[field.at + k];
        if ((c < '0' || c > '9') && !(k < field.skip && c == '-')) return false;
    }
    return true;
}

// Walks `length` bytes of `reply` against `layout`, where the bytes of each
// field may be anything. A field is stored before the literals after it are
// compared; the first literal that differs ends the walk with false, and the
// driver hears of it under the name `name`.
inline bool reply_check(const unsigned char* reply, const char* layout, int length, const ReplyField* fields,
                        int nfields, const char* name) {
    int next = 0;
    for (int at = 0; at < length;) {
        if (next < nfields && fields[next].at == at) {
            const ReplyField& field = fields[next++];
            if (field.store) {
                if (!reply_digits(reply, field)) {
                    UART_Reply_Mismatch(name);
                    return false;
                }
                *field.store = reply_value(reply, field);
            }
            at += field.width;
        } else if (reply[at] != static_cast<unsigned char>(layout[at])) {
            UART_Reply_Mismatch(name);
            return false;
        } else {
            ++at;
        }
    }
    return true;
}
