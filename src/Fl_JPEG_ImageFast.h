#ifndef TOLVEX_FL_JPEG_IMAGE_FAST_H
#define TOLVEX_FL_JPEG_IMAGE_FAST_H

#include <cstddef>

#include <FL/Fl_Image.H>

// An RGB image decoded from a JPEG file or from JPEG bytes in memory, reduced
// by libjpeg while decoding (1/2, 1/4 or 1/8) until its larger side is at
// most twice maxSize; maxSize 0 or less decodes at full size. A failure
// leaves an empty image (width 0) and sends one warning through Fl::warning;
// a file that does not open sends none. libjpeg's memory, which follows the
// length of the stream (the file's size for the file form), and the scans of
// a progressive picture are bounded, so that a stream announcing a huge
// picture fails as a damaged one does.
class Fl_JPEG_ImageFast : public Fl_RGB_Image {
public:
    Fl_JPEG_ImageFast(const char *filename, int maxSize);
    // Reads the length bytes at data and none beyond; name is not used. With
    // largestSide above 0, a header announcing a wider or higher picture
    // ends the decode there: an empty image, without warning.
    Fl_JPEG_ImageFast(const char *name, const unsigned char *data, size_t length, int maxSize, int largestSide = 0);
    ~Fl_JPEG_ImageFast() override;

private:
    void takePixels(unsigned char *pixels, int width, int height, int depth);
};

#endif
