// Program entry, joystick console and jog loop.
#include "main.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CNC.h"
#include "CNC_MOVE.h"
#include "UART.h"

// After a plot the loop asks for the position until the machine reports the
// same X and Y twice running, at most this many times.
#define CONFIRM_QUERIES 8

int Axis_Value(const Console& c, int number) { return number < c.num_of_axis ? c.axis[number] : 0; }
int Button_Value(const Console& c, int number) { return number < c.num_of_buttons ? c.button[number] : 0; }

// The joystick driver sets JS_EVENT_INIT on the records that describe the starting state, so it is
// masked off before the type is compared. Other types index no array and pass.
bool Record_Valid(const Console& c, const js_event& record) {
    const int type = record.type & ~JS_EVENT_INIT;
    if (type == JS_EVENT_BUTTON) return record.number < c.num_of_buttons;
    if (type == JS_EVENT_AXIS) return record.number < c.num_of_axis;
    return true;
}

// Returns the type without its init flag, so a starting-state record drives the same branch as a
// real movement. A number outside the arrays stores nothing, but its type is still returned.
int Store_Record(Console& c, const js_event& record) {
    const int type = record.type & ~JS_EVENT_INIT;
    if (type == JS_EVENT_BUTTON && record.number < c.num_of_buttons)
        c.button[record.number] = static_cast<signed char>(record.value & 0xFF);
    else if (type == JS_EVENT_AXIS && record.number < c.num_of_axis)
        c.axis[record.number] = record.value;
    return type;
}

// Reduces each deflection to a sign, with a dead zone that includes both ends: 1000 gives 0, while
// 1001 gives 1 for X and -1 for Y.
void Direction(int* DepX, int* DepY) {
    *DepX = *DepX > 1000 ? 1 : *DepX < -1000 ? -1 : 0;
    *DepY = *DepY > 1000 ? -1 : *DepY < -1000 ? 1 : 0;  // Y runs against the stick
}

static int saturated(long long value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

static void z_jog(Console& c, int change) {
    // Added as long long and clamped, since repeated jogs accumulate in PosZ and a plain int sum
    // could overflow.
    c.PosZ = saturated(static_cast<long long>(c.PosZ) + change);
    UART_Wait_Ready(CNC_PORT);
    CNC_ZAXIS_RELATIVE_MOVE(CNC_PORT, &c.X, &c.Y, &c.Z, c.PosZ);
    UART_Wait_Drain(CNC_PORT);
}

// The wait results can be ignored: a wait that fails latches the fault, further sends stop, and
// Jog_Pass sees the latch at the end of the pass.
static void xy_jog(Console& c, int dx, int dy) {
    UART_Wait_Ready(CNC_PORT);
    CNC_PLOT_RELATIVE(CNC_PORT, &c.X, &c.Y, &c.Z, dx, dy);
    UART_Wait_Drain(CNC_PORT);
}

// The tests are independent, so several buttons held together each act in turn within one pass, in
// the order written here.
void Button_Branch(Console& c) {
    if (Button_Value(c, 3) == 1) z_jog(c, c.Pas - 300);
    if (Button_Value(c, 4) == 1) z_jog(c, -c.Pas - 300);
    if (Button_Value(c, 7) == 1) {
        UART_Wait_Ready(CNC_PORT);
        CNC_MOVE_XY(CNC_PORT, &c.X, &c.Y, &c.Z, 60, 0, 0);
        UART_Wait_Drain(CNC_PORT);
        // The machine holds CTS low while it moves, so this wait keeps the initialisation from
        // being sent before the travel to X 0, Y 0 is over.
        UART_Wait_Ready(CNC_PORT);
        CNC_Init_XYZ(CNC_PORT);
        UART_Wait_Drain(CNC_PORT);
    }
    if (Button_Value(c, 5) == 1) xy_jog(c, c.Pas, 0);
    if (Button_Value(c, 6) == 1) xy_jog(c, -c.Pas, 0);
    if (Button_Value(c, 10) == 1) xy_jog(c, 0, c.Pas);
    if (Button_Value(c, 9) == 1) xy_jog(c, 0, -c.Pas);
}

// The machine reports its commanded position, which the plot has changed by
// the time the plot's own last query ran. The plot counts as taken once a
// query reports the same X and Y as the reading before it: that ends after
// every plot, zero-length and refused ones included.
static void confirm_plot(Console& c) {
    for (int query = 0; query < CONFIRM_QUERIES && UART_Link_Fault() == UART_FAULT_NONE; ++query) {
        // Saved because the query overwrites c.X and c.Y. If the plot left X at 1000 and the
        // queries then report 1200 and 1200, the second one ends the loop.
        const int before_x = c.X;
        const int before_y = c.Y;
        UART_Wait_Ready(CNC_PORT);
        const unsigned char status = CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &c.X, &c.Y, &c.Z);
        UART_Wait_Drain(CNC_PORT);
        // The status is needed as well as the coordinates: a reply check stores fields as it
        // walks, so a reply that fails later may already have changed some of them.
        if (status == CNC_OK && c.X == before_x && c.Y == before_y) return;
    }
}

void Axis_Branch(Console& c) {
    printf("x:%d y:%d", c.X, c.Y);
    c.PX = c.X;
    c.PY = c.Y;
    // The division widens the dead zone that Direction applies afterwards: axis 1 has to reach
    // 3003 (3003 / 3 = 1001) to count, and axis 0 has to reach 2053.
    c.PosY = Axis_Value(c, 1) / 3;
    c.PosX = static_cast<int>(Axis_Value(c, 0) / 2.05);
    // The step is a tenth of the third axis without its sign: -5000 gives 500. With axis 0 at
    // 20000, PosX becomes 9756, then 1, and the jog is 500 units in X. A stick without a third
    // axis gives step 0.
    c.Pas = abs(Axis_Value(c, 2) / 10);
    printf("PAS : %d", c.Pas);
    Direction(&c.PosX, &c.PosY);
    xy_jog(c, c.PosX * c.Pas, c.PosY * c.Pas);
    confirm_plot(c);
    printf("Position envoyée X:%d   Position envoyéeY:%d \n\n", c.PosX, c.PosY);
}

void Write_Status_Line(const Console& c) {
    printf("X: %6d  Y: %6d  ", Axis_Value(c, 1), Axis_Value(c, 0));
    if (c.num_of_axis > 2) printf("Z: %6d  ", c.axis[2]);
    if (c.num_of_axis > 3) printf("R: %6d  ", c.axis[3]);
    for (int x = 0; x < c.num_of_buttons; ++x) printf("B%d: %d  ", x, c.button[x]);
    // The carriage return lets the next pass overwrite this line; with no newline to push it out,
    // the text needs the explicit flush.
    printf("  \r");
    fflush(stdout);
}

// Returns 1 with a whole record, 0 when nothing is queued or the read was interrupted, and -1 when
// the device is lost. The caller's record is written only in the first case, and errno is set for
// stop_for_joystick in the last.
int Read_Record(int fd, js_event* record) {
    js_event next;
    const ssize_t got = read(fd, &next, sizeof next);
    if (got == static_cast<ssize_t>(sizeof next)) {
        *record = next;
        return 1;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    if (got >= 0) errno = got == 0 ? ENODEV : EIO;  // end of file or a torn record: the device is gone
    return -1;
}

static void write_banner() {
    const char* stars = "****************************************************************************************";
    puts(stars);
    puts("/////////////////Logiciel Machine à commande numérique Keltrass/////////////////////////");
    puts(stars);
    puts("* Jorvane  Version 2.4");
    fputs("*", stdout);
    puts("* Written for the shop's three-axis engraving machine on the first serial port (0x3F8).");
    fputs("*", stdout);
    puts("* This program can be used in order to command CNC Keltrass with a Joystick.");
    puts("* The stick jogs X and Y; the third axis sets the step.");
    puts("* Buttons 3 and 4 move Z, 5, 6, 9 and 10 jog one axis, 7 returns to X 0, Y 0.");
    puts("* Stop the program with Ctrl-C.");
}

static int stop_for_machine() {
    fprintf(stdout, "\njorvane: stopped, %s (serial port 0x%X); check that the machine is on and cabled, then restart\n",
            UART_Fault_Text(UART_Link_Fault()), CNC_PORT);
    fflush(stdout);
    return EXIT_MACHINE_FAULT;
}

// Call it straight after the failed Read_Record, because another library call in between could
// change errno.
static int stop_for_joystick() {
    fprintf(stdout, "\njorvane: joystick lost (%s); no further motion sent, reconnect it and restart\n", strerror(errno));
    fflush(stdout);
    return EXIT_JOYSTICK_LOST;
}

// Takes one record, merges queued axis movements into it, acts once, then checks the link. Returns
// -1 to go on; main treats a value of 0 or more as the exit status.
int Jog_Pass(Console& c) {
    js_event record;
    int got;
    // A button record set aside by the previous pass has already left the device's queue, so it is
    // handled before anything new is read.
    if (c.holding) {
        record = c.held;
        c.holding = false;
        got = 1;
    } else {
        got = Read_Record(c.joy_fd, &record);
    }
    if (got < 0) return stop_for_joystick();
    if (got == 1 && !Record_Valid(c, record)) got = 0;
    if (got == 1) c.js = record;
    // With no new record, c.js still holds the last one and is applied again. That is how a stick
    // or button held still keeps jogging although the device reports only changes.
    const int type = Store_Record(c, c.js);
    // The device queues a record for every move of the stick; handling one a
    // pass would keep jogging on stale positions after a release. Take every
    // axis record already queued, then act once on the newest state.
    while (got == 1 && type == JS_EVENT_AXIS) {
        js_event next;
        const int more = Read_Record(c.joy_fd, &next);
        if (more < 0) return stop_for_joystick();
        if (more == 0) break;
        if (!Record_Valid(c, next)) continue;
        // Stops at the first button record to keep the order of events: for axis, axis, button,
        // this pass jogs once on the second axis record and the next pass handles the button.
        if ((next.type & ~JS_EVENT_INIT) != JS_EVENT_AXIS) {
            c.held = next;
            c.holding = true;
            break;
        }
        c.js = next;
        Store_Record(c, next);
    }
    if (type == JS_EVENT_BUTTON) Button_Branch(c);
    if (type == JS_EVENT_AXIS) Axis_Branch(c);
    if (UART_Link_Fault() != UART_FAULT_NONE) return stop_for_machine();
    Write_Status_Line(c);
    return -1;
}

int main() {
    Console c;
    write_banner();
    if (Initialisation(CNC_PORT) != 0) {
        printf("jorvane: no access to the serial port's I/O ports 0x%X-0x%X: run as root, or give the binary the "
               "raw-I/O capability (setcap cap_sys_rawio+ep jorvane)\n",
               CNC_PORT, CNC_PORT + 7);
        return EXIT_NO_PORT;
    }
    UART_Set_Strict_Replies(true);
    // Placed after Initialisation, which needs the privileges to get the ports, and before the
    // joystick is opened, so the device file must be readable without them.
    if (UART_Drop_Privileges() != 0) {
        printf("jorvane: could not give up the privileges it no longer needs (%s)\n", strerror(errno));
        return EXIT_NO_PORT;
    }
    c.joy_fd = open(JOYSTICK_DEVICE, O_RDONLY);
    if (c.joy_fd < 0) {
        puts("Couldn't open joystick");
        return -1;
    }
    // JSIOCGAXES and JSIOCGBUTTONS each write a single byte, hence the type. If a call fails, the
    // count in Console keeps its initial value.
    unsigned char count = 0;
    if (ioctl(c.joy_fd, JSIOCGAXES, &count) == 0) c.num_of_axis = count;
    count = 0;
    if (ioctl(c.joy_fd, JSIOCGBUTTONS, &count) == 0) c.num_of_buttons = count;
    ioctl(c.joy_fd, JSIOCGNAME(JOYSTICK_NAME_SIZE), c.name_of_joystick);
    c.name_of_joystick[JOYSTICK_NAME_SIZE - 1] = '\0';  // a name of 80 bytes or more arrives without its end
    // At least one element is requested, because calloc may return null for a size of zero. The
    // zeroed arrays read as centred and released until records arrive.
    c.axis = static_cast<int*>(calloc(c.num_of_axis > 0 ? c.num_of_axis : 1, sizeof *c.axis));
    c.button = static_cast<signed char*>(calloc(c.num_of_buttons > 0 ? c.num_of_buttons : 1, sizeof *c.button));
    printf("Joystick detected: %s\n\t%d axis\n\t%d buttons\n\n", c.name_of_joystick, c.num_of_axis, c.num_of_buttons);
    printf("                          Press [ENTER] to continue...");
    fflush(stdout);
    getchar();
    // Jog_Pass relies on reads that return at once: a blocking read would stall it between
    // records, and a stick held still would stop jogging.
    fcntl(c.joy_fd, F_SETFL, O_NONBLOCK);

    // Fills X, Y and Z from the machine before the first jog uses them; a link that fails here
    // ends the program before the loop starts.
    UART_Wait_Ready(CNC_PORT);
    CNC_OUTPUT_COMMANDED_POSITION(CNC_PORT, &c.X, &c.Y, &c.Z);
    UART_Wait_Drain(CNC_PORT);
    if (UART_Link_Fault() != UART_FAULT_NONE) return stop_for_machine();

    for (;;) {
        const int status = Jog_Pass(c);
        if (status >= 0) return status;
    }
}
