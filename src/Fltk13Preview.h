#ifndef TOLVEX_FLTK13_PREVIEW_H
#define TOLVEX_FLTK13_PREVIEW_H

#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>

// One decoded photograph, fitted to the preview when it was loaded.
struct PreviewCacheEntry {
    std::string file;  // full path; empty when the entry holds nothing
    Fl_RGB_Image *image = nullptr;
};

// The current photograph, fitted to the box and turned upright, with the
// photographs of the rows before and after it decoded ahead, so that a step
// of one row decodes a single file.
class Fltk13Preview : public Fl_Box {
public:
    Fltk13Preview(int x, int y, int w, int h);
    ~Fltk13Preview() override;

    void draw() override;

    // Paths are full paths, empty for a neighbour that does not exist or is a
    // folder; each orientation is its file's "storageOrientation".
    void showImages(const std::string &currentPath, int currentOrientation, const std::string &previousPath,
                    int previousOrientation, const std::string &nextPath, int nextOrientation);
    // A new image fitted to the box and turned, owned by the caller, or none.
    Fl_RGB_Image *loadImage(const std::string &path, int orientation);
    void printCache();

    // Entry 0 holds the previous file, 1 the current one, 2 the next one.
    const PreviewCacheEntry &getCacheEntry(int index) const { return cache[index]; }

private:
    struct Request {
        std::string path[3];  // current, previous, next
        int orientation[3];
    };

    void show(const Request &request);
    void keepOrDrop(PreviewCacheEntry &entry, const Request &request, Fl_RGB_Image *found[3]);
    void drop(PreviewCacheEntry &entry);
    Fl_RGB_Image *preload(const Request &request, int which, Fl_RGB_Image *found);

    Fl_RGB_Image *current = nullptr;
    PreviewCacheEntry cache[3];
    // A call made while another one runs (from the events handled between
    // showing the photograph and decoding its neighbours) waits here; the
    // running call then shows it once it has finished with its own entries.
    bool showing = false;
    bool hasPending = false;
    Request pending;
};

// A new RGB image turned clockwise by angle degrees (90, 180 or 270).
Fl_RGB_Image *rotateImage(const Fl_RGB_Image *image, int angle);

#endif
