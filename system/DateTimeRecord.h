// The date-and-time record of file times: year, month, day, hour, minute and
// second as six signed integers in local time. It belongs with the text
// formatting of dates; until that module is in the tree the plain record is
// declared here so that the file operations can fill and take it.
#pragma once

#include "core/Platform.h"

struct DateTime {
    int32 year;
    int32 month;
    int32 day;
    int32 hour;
    int32 minute;
    int32 second;
};
