#ifndef TOLVEX_FL_JPEG_IMAGE_FAST_H
#define TOLVEX_FL_JPEG_IMAGE_FAST_H

#include <cstddef>

#include <FL/Fl_Image.H>

// An RGB image decoded from a JPEG file or from JPEG bytes in memory, reduced
// by libjpeg while decoding (1/2, 1/4 or 1/8) until its larger side is at
// most twice maxSize; maxSize 0 or less decodes at full size. A failure
// leaves an empty image (width 0) and sends one warning through Fl::warning;
// a file that does not open sends none. A picture whose decoding needs more
// memory than largestDecodingNeed, as its header declares it, fails as a
// damaged one does, before anything is allocated for it, whatever the length
// of the stream. A progressive stream of too many scans fails as well.
class Fl_JPEG_ImageFast : public Fl_RGB_Image {
public:
    static constexpr unsigned long long largestDecodingNeed = 2ULL << 30;

    Fl_JPEG_ImageFast(const char *filename, int maxSize);
    // Reads the length bytes at data and none beyond; name is not used. With
    // largestSide above 0, a header announcing a wider or higher picture
    // ends the decode there: an empty image, without warning.
    Fl_JPEG_ImageFast(const char *name, const unsigned char *data, size_t length, int maxSize, int largestSide = 0);
    ~Fl_JPEG_ImageFast() override;

    // The bytes that decoding the stream at the limit would take, libjpeg's
    // buffers and the pixels, as its header declares them; 0 when the header
    // cannot be read. Nothing is decoded and nothing is warned about.
    static unsigned long long decodingNeed(const unsigned char *data, size_t length, int maxSize);

private:
    void takePixels(unsigned char *pixels, int width, int height, int depth);
};

#endif
