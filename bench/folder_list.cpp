// Opening a folder as the main window does, in two sizes, against the tools a
// user would otherwise run on it:
// - 10,000 entries with a database of 10,000 sections (listing, status of
//   every entry, database), against `ls -l`;
// - 1,000 photographs with embedded thumbnails, the file list included (one
//   short read and one reduced decode per file), against exiftool extracting
//   the same thumbnails; and the memory that each row of the list holds.
//
//     bench_folder_list [ENTRIES [PHOTOGRAPHS]]     (default 10000 1000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ExifBuilder.h"
#include "F13FileList.h"
#include "MDFolder.h"
#include "TestFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double millisecondsOf(const std::string &command)
{
    Clock::time_point start = Clock::now();
    int status = std::system((command + " > /dev/null 2>&1").c_str());
    return status == 0 ? millisecondsSince(start) : -1;
}

// The resident memory of this process in kilobytes.
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Runs what opens the folder with the console lines of the EXIF pass dropped.
template <typename Open>
double quietly(Open open)
{
    std::ostringstream ignored;
    std::streambuf *out = std::cout.rdbuf(ignored.rdbuf());
    std::streambuf *err = std::cerr.rdbuf(ignored.rdbuf());
    Clock::time_point start = Clock::now();
    open();
    double elapsed = millisecondsSince(start);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    return elapsed;
}

void largeFolder(int entries)
{
    TempFolder folder;
    std::ostringstream database;
    database << "# meta data for files in this folder (file written by Tolvex)\n\n";
    for (int i = 0; i < entries; ++i) {
        std::string name = "DOC_" + std::to_string(i) + ".txt";
        writeTextFile(folder / name, "");
        database << "[" << name << "]\nrating=" << i % 6 << "\nrating~SRC=manual\nartist=Someone\n\n";
    }
    writeTextFile(folder / ".metadata.tvx", database.str());
    quietly([&] { MDFolder warm(folder.path()); });
    double opening = quietly([&] { MDFolder opened(folder.path()); });
    double ls = millisecondsOf("ls -l " + folder.path());
    std::printf("%d entries and %d sections: opened in %.1f ms; ls -l takes %.1f ms (ratio %.2f)\n", entries,
                entries, opening, ls, opening / ls);
}

Bytes photographWithThumbnail()
{
    Bytes thumbnail = encodeJpeg(160, 120);
    ExifIfd ifd1;
    ifd1.data(0x201, exifLong, 1, thumbnail).number(0x202, exifLong, static_cast<std::uint32_t>(thumbnail.size()));
    ExifIfd ifd0;
    ifd0.text(0x10F, "Maker").text(0x110, "Model X").number(0x112, exifShort, 1).next(ifd1);
    return insertSegments(encodeJpeg(1600, 1200), {jpegSegment(0xE1, exifContent(tiffBlock(ifd0)))}, 0);
}

void photographFolder(int photographs)
{
    TempFolder folder;
    Bytes photo = photographWithThumbnail();
    for (int i = 0; i < photographs; ++i)
        writeBinaryFile(folder / ("IMG_" + std::to_string(i) + ".JPG"), photo);
    quietly([&] { MDFolder warm(folder.path()); });
    MDFolder *opened = nullptr;
    F13FileList *list = nullptr;
    long before = residentKilobytes();
    double opening = quietly([&] {
        opened = new MDFolder(folder.path());
        list = new F13FileList(0, 0, 246, 744, opened);
    });
    long after = residentKilobytes();
    int rows = list->rowCount(), withThumbnail = 0;
    for (int position = 0; position < rows; ++position)
        withThumbnail += list->rowAt(position)->button->image() != nullptr;
    double exiftool = millisecondsOf("exiftool -fast -q -b -ThumbnailImage " + folder.path());
    std::printf("%d photographs of %.1f MB: folder and file list in %.1f ms (%d thumbnails); "
                "exiftool extracting the thumbnails takes %.0f ms (ratio %.3f)\n",
                photographs, photo.size() / 1e6, opening, withThumbnail, exiftool, opening / exiftool);
    std::printf("memory: %.1f KB per row (%ld KB for %d rows, folder included)\n",
                static_cast<double>(after - before) / rows, after - before, rows);
    delete list;
    delete opened;
}

}

int main(int argc, char **argv)
{
    largeFolder(argc > 1 ? std::atoi(argv[1]) : 10000);
    photographFolder(argc > 2 ? std::atoi(argv[2]) : 1000);
    return 0;
}
