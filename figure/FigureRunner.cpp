/*
 * Runs one requested figure through the serial driver and reports on it. Run_Figure gains the
 * port, gives up its privileges, reads the machine's position into X, Y and Z, and hands pointers
 * to them to run_fixed or run_circle, which pass them on to the moves. The link's fault state is
 * kept by the driver, not returned by the moves, so link_faulted has to be asked after them; a
 * fault becomes the exit status FIGURE_EXIT_MACHINE_FAULT.
 */
#include "FigureRunner.h"

#include <cerrno>
#include <cstring>

#include "CNC.h"
#include "Figure.h"
#include "UART.h"

namespace {

// Once a wait has given up the driver sends nothing more, so the figure is
// stopped there rather than run through to its end in silence.
bool link_faulted(const char* program, FILE* messages, const char* where) {
    const UART_Fault fault = UART_Link_Fault();
    if (fault == UART_FAULT_NONE) return false;
    // where is worded to follow "stopped", as in "stopped after move 3 of 44".
    fprintf(messages,
            "%s: stopped %s: %s (serial port 0x%X); check that the machine is on and cabled, then run the figure "
            "again\n",
            program, where, UART_Fault_Text(fault), CNC_PORT);
    return true;
}

int run_fixed(const FigureRequest& request, Figure_Moves moves, const char* program, FILE* messages, int* X, int* Y,
              int* Z) {
    fprintf(messages, "%s: %s, from X %d, Y %d, Z %d\n", program, request.describe().c_str(), *X, *Y, *Z);
    for (int k = 0; k < moves.count; ++k) {
        const Figure_Move& move = moves.move[k];
        Figure_Make_Move(move, X, Y, Z);  // a refused target is the figure's business: it goes on
        const std::string where = "after move " + std::to_string(k + 1) + " of " + std::to_string(moves.count);
        // Asked before the progress line, so that a move during which the link failed is not
        // reported as made.
        if (link_faulted(program, messages, where.c_str())) return FIGURE_EXIT_MACHINE_FAULT;
        // A change of level begins or ends a stroke: one line each.
        if (move.z) fprintf(messages, "%s: move %d/%d: Z %d at X %d, Y %d\n", program, k + 1, moves.count, *Z, *X, *Y);
    }
    return 0;
}

int run_circle(const FigureRequest& request, const char* program, FILE* messages, int* X, int* Y, int* Z) {
    fprintf(messages, "%s: %s, from X %d, Y %d, Z %d\n", program, request.describe().c_str(), *X, *Y, *Z);
    // The whole circle is one driver call, so the link is checked once, after it returns. The
    // casts lose nothing for a parsed request, whose two speeds are held to 1 to 99; a request
    // built another way must keep to that.
    Circle(CNC_PORT, request.radius, X, Y, Z, static_cast<unsigned char>(request.vs), request.centre_x,
           request.centre_y, static_cast<unsigned char>(request.zd), request.z, request.segment, request.angle);
    return link_faulted(program, messages, "during the circle") ? FIGURE_EXIT_MACHINE_FAULT : 0;
}

}  // namespace

int Run_Figure(const FigureRequest& request, const char* program, FILE* messages) {
    if (Initialisation(CNC_PORT) != 0) {
        fprintf(messages,
                "%s: no access to the serial port's I/O ports 0x%X-0x%X: run as root, or give the binary the raw-I/O "
                "capability (setcap cap_sys_rawio+ep %s)\n",
                program, CNC_PORT, CNC_PORT + 7, program);
        return FIGURE_EXIT_NO_PORT;
    }
    UART_Set_Strict_Replies(true);
    // Has to come after Initialisation, which needs the privileges to reach the I/O ports.
    if (UART_Drop_Privileges() != 0) {
        fprintf(messages, "%s: could not give up the privileges it no longer needs (%s)\n", program, strerror(errno));
        return FIGURE_EXIT_NO_PORT;
    }
    int X = 0, Y = 0, Z = 0;
    UART_Wait_Ready(CNC_PORT);
    CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &X, &Y, &Z);
    UART_Wait_Drain(CNC_PORT);
    // One check covers the three calls above. It must come before the figure starts, or a dead
    // link could leave the zeros set above to be taken for the tool's position.
    if (link_faulted(program, messages, "before the first move")) return FIGURE_EXIT_MACHINE_FAULT;

    int status = 0;
    switch (request.kind) {
        case FigureRequest::Kind::Cube: status = run_fixed(request, Cube_Moves(), program, messages, &X, &Y, &Z); break;
        case FigureRequest::Kind::Lettering:
            status = run_fixed(request, Lettering_Moves(), program, messages, &X, &Y, &Z);
            break;
        case FigureRequest::Kind::Circle: status = run_circle(request, program, messages, &X, &Y, &Z); break;
    }
    // The fault has already been reported by the runner, so no second message is printed and the
    // closing line is left out.
    if (status != 0) return status;
    fprintf(messages, "%s: %s engraved; the tool is at X %d, Y %d, Z %d\n", program, request.name(), X, Y, Z);
    return 0;
}
