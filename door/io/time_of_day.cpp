// The date and time through the DOS services, so the virtual clock of a test drives them.
#include "door/io/time_of_day.h"

#include "door/door.h"

pc::LocalTime dosDateAndTime(Door& door)
{
    pc::LocalTime now;
    pc::Registers date;
    date.setAh(0x2A);
    door.pc.intr(0x21, date);
    now.year = date.cx;
    now.month = date.dh();
    now.day = date.dl();
    now.dayOfWeek = date.al();
    pc::Registers time;
    time.setAh(0x2C);
    door.pc.intr(0x21, time);
    now.hour = time.ch();
    now.minute = time.cl();
    now.second = time.dh();
    now.hundredths = time.dl();
    return now;
}
