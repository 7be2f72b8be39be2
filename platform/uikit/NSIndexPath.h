#pragma once

// A row of a table: its row and its section.

struct NSIndexPath {
    long long row = 0;
    long long section = 0;

    static NSIndexPath indexPathForRowInSection(long long row, long long section) {
        return NSIndexPath{row, section};
    }
    friend bool operator==(const NSIndexPath&, const NSIndexPath&) = default;
};
