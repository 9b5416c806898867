#pragma once

#include "vt/VtTypes.h"

#include <cstddef>
#include <cstdint>

namespace vt {

// Reads a run of text (printable ASCII and UTF-8, no controls) as the glyphs
// libvterm makes of it: a base character, its combining marks, its width in
// columns. What each character is (how wide, whether it joins the one
// before) it asks libvterm itself, once per character, so it never
// disagrees with libvterm; it stops before anything it cannot read for sure
// (a sequence that is not well-formed UTF-8, a character without a width of
// its own, more marks than a cell keeps).
class ClusterReader
{
public:
    static constexpr int maxMarks = CellMarks::capacity;
    struct Cluster
    {
        char32_t base = 0;
        char32_t marks[maxMarks] = {};
        int markCount = 0;
        int width = 0;
        int bytes = 0;   // its length in the run
    };

    // Reads the cluster at p (before end); false where it cannot say for sure.
    static bool read(const unsigned char* p, const unsigned char* end, Cluster& out);

    // Reads clusters from p on as the cells printing them in `pen` would
    // make, into cells, while they fit in `room` columns, short of the last
    // cluster before end. The marks of marked cells go to marks (one entry
    // a column at most). Sets how many bytes, columns and entries of marks
    // the clusters read take.
    static void readCells(const unsigned char* p, const unsigned char* end, int room, const Pen& pen, Cell* cells,
                          CellMarks* marks, int& markCount, size_t& bytes, int& columns);

    // How a character read by readCells lands: 1 or 2 for a cell of that
    // width, 0 for a mark joining the cell before, -1 for anything it does
    // not read.
    static int columnsOf(char32_t c);

    // Bytes of the cluster a cell written by readCells holds (with its
    // marks, the last of `marks` when the cell has any).
    static int cellBytes(const Cell& cell, const CellMarks* marks, int markCount);

    // Decodes one well-formed UTF-8 character (not a C1 control) at p;
    // returns its length, or 0.
    static int decode(const unsigned char* p, const unsigned char* end, char32_t& out);
};

} // namespace vt
