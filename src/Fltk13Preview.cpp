#include "Fltk13Preview.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <iostream>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "Fl_JPEG_ImageFast.h"

namespace {

const int previewSizeLimit = 800;

// How a photograph stored with an EXIF orientation is turned upright.
struct Turn {
    int angle;  // clockwise degrees, 0 for none
    bool swapsSides;
};

Turn turnFor(int orientation)
{
    switch (orientation) {
    case 3:
        return {180, false};
    case 6:
        return {90, true};
    case 8:
        return {270, true};
    default:
        return {0, false};
    }
}

// The last four characters, upper-cased, are ".JPG" or "JPEG".
bool hasPreviewName(const std::string &path)
{
    if (path.size() < 4)
        return false;
    std::string ending = path.substr(path.size() - 4);
    for (char &c : ending)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ending == ".JPG" || ending == "JPEG";
}

}

Fltk13Preview::Fltk13Preview(int x, int y, int w, int h) : Fl_Box(FL_FLAT_BOX, x, y, w, h, nullptr)
{
    color(FL_LIGHT1);
}

Fltk13Preview::~Fltk13Preview()
{
    image(nullptr);
    for (PreviewCacheEntry &entry : cache)
        delete entry.image;
}

// A photograph keeps the size it was fitted to when it was loaded; once the
// pane has shrunk it would reach over its neighbours, the menu bar among them.
void Fltk13Preview::draw()
{
    fl_push_clip(x(), y(), w(), h());
    Fl_Box::draw();
    fl_pop_clip();
}

void Fltk13Preview::showImages(const std::string &currentPath, int currentOrientation,
                               const std::string &previousPath, int previousOrientation,
                               const std::string &nextPath, int nextOrientation)
{
    pending = Request{{currentPath, previousPath, nextPath}, {currentOrientation, previousOrientation, nextOrientation}};
    hasPending = true;
    if (showing)
        return;
    showing = true;
    while (hasPending) {
        hasPending = false;
        Request request = pending;
        show(request);
    }
    showing = false;
}

void Fltk13Preview::show(const Request &request)
{
    current = nullptr;
    Fl_RGB_Image *found[3] = {nullptr, nullptr, nullptr};
    printCache();
    for (PreviewCacheEntry &entry : cache)
        keepOrDrop(entry, request, found);
    current = found[0] != nullptr ? found[0] : loadImage(request.path[0], request.orientation[0]);
    if (current != nullptr && current->w() > 0) {
        image(current);
        redraw();
    }
    // The photograph is on screen before its neighbours are decoded.
    Fl::check();
    Fl_RGB_Image *previous = preload(request, 1, found[1]);
    Fl_RGB_Image *next = preload(request, 2, found[2]);
    cache[0] = {previous != nullptr ? request.path[1] : std::string(), previous};
    cache[1] = {request.path[0], current};
    cache[2] = {next != nullptr ? request.path[2] : std::string(), next};
}

// An entry that holds one of the wanted files hands over its image and stays;
// every other entry is dropped.
void Fltk13Preview::keepOrDrop(PreviewCacheEntry &entry, const Request &request, Fl_RGB_Image *found[3])
{
    if (entry.file.empty())
        return;
    bool wanted = false;
    for (int which = 0; which < 3; ++which) {
        if (entry.file == request.path[which]) {
            found[which] = entry.image;
            wanted = true;
        }
    }
    if (!wanted)
        drop(entry);
}

void Fltk13Preview::drop(PreviewCacheEntry &entry)
{
    if (entry.image != nullptr && entry.image == image()) {
        image(nullptr);
        redraw();
    }
    delete entry.image;
    entry.image = nullptr;
    entry.file.clear();
}

// The neighbour's image from the cache, else decoded; not decoded when a
// newer call waits, whose photograph the user wants to see first.
Fl_RGB_Image *Fltk13Preview::preload(const Request &request, int which, Fl_RGB_Image *found)
{
    if (found != nullptr || hasPending)
        return found;
    return loadImage(request.path[which], request.orientation[which]);
}

Fl_RGB_Image *Fltk13Preview::loadImage(const std::string &path, int orientation)
{
    if (!hasPreviewName(path))
        return nullptr;
    std::cout << " loading " << path;
    Fl_JPEG_ImageFast decoded(path.c_str(), previewSizeLimit);
    Turn turn = turnFor(orientation);
    int width = decoded.w(), height = decoded.h();
    if (turn.swapsSides)
        std::swap(width, height);
    std::cout << "  w x h " << width << " " << height << std::endl;
    if (decoded.w() == 0)
        return nullptr;
    float factor = std::min(static_cast<float>(h()) / height, static_cast<float>(w()) / width);
    // The products are taken in double precision: in single precision
    // 1000 x 0.387f rounds up to 387 and the turned image would overflow the box.
    auto *fitted = static_cast<Fl_RGB_Image *>(decoded.copy(static_cast<int>(decoded.w() * static_cast<double>(factor)),
                                                             static_cast<int>(decoded.h() * static_cast<double>(factor))));
    if (fitted == nullptr || turn.angle == 0)
        return fitted;
    Fl_RGB_Image *turned = rotateImage(fitted, turn.angle);
    delete fitted;
    return turned;
}

void Fltk13Preview::printCache()
{
    std::cout << "cache [" << cache[0].file << "_" << cache[1].file << "_" << cache[2].file << "]" << std::endl;
}

Fl_RGB_Image *rotateImage(const Fl_RGB_Image *image, int angle)
{
    assert(angle == 90 || angle == 180 || angle == 270);
    const int W = image->w(), H = image->h();
    const bool quarterTurn = angle != 180;
    const int outWidth = quarterTurn ? H : W, outHeight = quarterTurn ? W : H;
    const auto *in = reinterpret_cast<const unsigned char *>(image->data()[0]);
    auto *out = new unsigned char[static_cast<size_t>(W) * H * 3];
    for (int r = 0; r < outHeight; ++r) {
        for (int c = 0; c < outWidth; ++c) {
            int column = angle == 90 ? r : angle == 180 ? W - 1 - c : W - 1 - r;
            int row = angle == 90 ? H - 1 - c : angle == 180 ? H - 1 - r : c;
            std::copy_n(in + (static_cast<size_t>(row) * W + column) * 3, 3,
                        out + (static_cast<size_t>(r) * outWidth + c) * 3);
        }
    }
    auto *turned = new Fl_RGB_Image(out, outWidth, outHeight, 3);
    turned->alloc_array = 1;
    return turned;
}
