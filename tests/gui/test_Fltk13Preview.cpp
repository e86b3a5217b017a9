/*
 * Checks the preview widget on its own in a 500 x 387 box over six photographs of different
 * shapes: what each showImages call decodes and prints, how the three-slot cache of previous,
 * current and next is reused on a step of one and dropped on a far jump, and that the current
 * photograph is on screen before its neighbours are decoded. The fixture's show returns the
 * console output, which tests compare with lines built by loading and cacheLine. Other tests cover
 * the name check, files that fail to decode, a named pipe, a folder as current and a call nested
 * in the preview's Fl::check, then loadImage's turning and fitting of a large photograph and
 * rotateImage on a 3 x 2 image of letters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include <FL/Fl.H>

#include "Fltk13Preview.h"
#include "GuiTest.h"
#include "JpegFiles.h"
#include "NamedPipes.h"

namespace {

// Photographs of different shapes, so that each fits the box at its own size.
const std::map<std::string, std::pair<int, int>> photographs = {
    {"a.jpg", {64, 48}}, {"b.jpg", {48, 64}}, {"c.jpg", {80, 40}},
    {"d.jpg", {40, 80}}, {"e.jpg", {96, 48}}, {"f.jpg", {48, 96}}};

// Runs during the next Fl::check: the preview's, between showing the
// photograph and decoding its neighbours.
void duringTheCheck(std::function<void()> action)
{
    // Static so the captureless lambda, usable as Fl::add_timeout's function pointer, can reach
    // it; a timeout of 0.0 fires at the next Fl::check.
    static std::function<void()> pending;
    pending = std::move(action);
    Fl::add_timeout(0.0, [](void *) { pending(); });
}

// The preview in the main window's first layout: a box of 500 x 387.
class Fltk13PreviewTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto &photo : photographs)
            writeBinaryFile(photos / photo.first, encodeJpeg(photo.second.first, photo.second.second));
        // The preview is made inside the callback ShownWindow runs while it builds the window; the
        // fixture only keeps a pointer and never deletes it.
        window = std::make_unique<ShownWindow>(500, 387, [&] { preview = new Fltk13Preview(0, 0, 500, 387); });
    }

    // An empty name stays empty, as the file of an unused cache slot is.
    std::string path(const std::string &name) { return name.empty() ? name : photos / name; }

    // Shows current with its neighbours, all without orientation; returns the console lines.
    std::string show(const std::string &current, const std::string &previous, const std::string &next)
    {
        OutputCapture capture;
        preview->showImages(path(current), 1, path(previous), 1, path(next), 1);
        capture.stop();
        return capture.out();
    }

    std::string loading(const std::string &name, int w, int h)
    {
        // The exact line the preview prints per decode, with two spaces before "w x h" and the
        // decoded size.
        return " loading " + path(name) + "  w x h " + std::to_string(w) + " " + std::to_string(h) + "\n";
    }

    std::string loading(const std::string &name)
    {
        // Uses the size each photograph was written with.
        return loading(name, photographs.at(name).first, photographs.at(name).second);
    }

    std::string cacheLine(const std::string &previous, const std::string &current, const std::string &next)
    {
        // The line each call prints first: the cache as it was, its three paths joined by "_", so
        // an empty cache prints "cache [__]".
        return "cache [" + path(previous) + "_" + path(current) + "_" + path(next) + "]\n";
    }

    void expectCache(const std::string &previous, const std::string &current, const std::string &next)
    {
        EXPECT_EQ(path(previous), preview->getCacheEntry(0).file);
        EXPECT_EQ(path(current), preview->getCacheEntry(1).file);
        EXPECT_EQ(path(next), preview->getCacheEntry(2).file);
        // The box always shows the current slot's image.
        EXPECT_EQ(preview->getCacheEntry(1).image, preview->image());
    }

    TempFolder photos;
    std::unique_ptr<ShownWindow> window;
    Fltk13Preview *preview = nullptr;
};

struct Size {
    int w, h;
    bool operator==(const Size &other) const { return w == other.w && h == other.h; }
};

std::ostream &operator<<(std::ostream &out, const Size &size)
{
    return out << size.w << " x " << size.h;
}

Size sizeOf(const Fl_Image *image)
{
    return image ? Size{image->w(), image->h()} : Size{0, 0};
}

}

TEST_F(Fltk13PreviewTest, theFirstCallLoadsCurrentThenPreviousThenNextAfterAnEmptyCacheLine)
{
    // The current photograph is decoded first, then previous, then next.
    EXPECT_EQ("cache [__]\n" + loading("b.jpg") + loading("a.jpg") + loading("c.jpg"), show("b.jpg", "a.jpg", "c.jpg"));
    expectCache("a.jpg", "b.jpg", "c.jpg");
    // Smaller than the box: enlarged until one side fits.
    EXPECT_EQ((Size{290, 387}), sizeOf(preview->image()));
    EXPECT_EQ(FL_FLAT_BOX, preview->box());
    EXPECT_EQ(50u, preview->color());
}

TEST_F(Fltk13PreviewTest, aStepOfOneRowReusesTwoImagesAndDecodesOne)
{
    show("b.jpg", "a.jpg", "c.jpg");
    Fl_RGB_Image *b = preview->getCacheEntry(1).image, *c = preview->getCacheEntry(2).image;
    // Only d.jpg is decoded; b.jpg and c.jpg move one slot down as the same image objects.
    EXPECT_EQ(cacheLine("a.jpg", "b.jpg", "c.jpg") + loading("d.jpg"), show("c.jpg", "b.jpg", "d.jpg"));
    expectCache("b.jpg", "c.jpg", "d.jpg");
    EXPECT_EQ(b, preview->getCacheEntry(0).image);
    EXPECT_EQ(c, preview->image());

    // Stepping back decodes only the new previous, a.jpg.
    EXPECT_EQ(cacheLine("b.jpg", "c.jpg", "d.jpg") + loading("a.jpg"), show("b.jpg", "a.jpg", "c.jpg"));
    expectCache("a.jpg", "b.jpg", "c.jpg");
}

TEST_F(Fltk13PreviewTest, aFarJumpDropsAllThreeAndLoadsThree)
{
    show("b.jpg", "a.jpg", "c.jpg");
    // None of d, e, f was cached, so all three are decoded, current first.
    EXPECT_EQ(cacheLine("a.jpg", "b.jpg", "c.jpg") + loading("e.jpg") + loading("d.jpg") + loading("f.jpg"),
              show("e.jpg", "d.jpg", "f.jpg"));
    expectCache("d.jpg", "e.jpg", "f.jpg");
}

// The current photograph is on screen when the toolkit handles the pending
// events, before any neighbour is decoded.
TEST_F(Fltk13PreviewTest, theCurrentPhotographIsShownBeforeTheNeighboursAreDecoded)
{
    Size shown{0, 0};
    // Records the size shown at the time of the check and prints a marker that shows where in the
    // output the check came.
    auto mark = [&] {
        shown = sizeOf(preview->image());
        std::cout << "check" << std::endl;
    };
    duringTheCheck(mark);
    EXPECT_EQ("cache [__]\n" + loading("b.jpg") + "check\n" + loading("a.jpg") + loading("c.jpg"),
              show("b.jpg", "a.jpg", "c.jpg"));
    // The check comes after b.jpg is decoded and already shown at its fitted size.
    EXPECT_EQ((Size{290, 387}), shown);

    duringTheCheck(mark);
    EXPECT_EQ(cacheLine("a.jpg", "b.jpg", "c.jpg") + "check\n" + loading("d.jpg"), show("c.jpg", "b.jpg", "d.jpg"));
    // c.jpg is 80 x 40, fitted by width: 500 * 40 / 80 = 250; it came from the cache, so the check
    // follows the cache line directly.
    EXPECT_EQ((Size{500, 250}), shown);
}

TEST_F(Fltk13PreviewTest, onlyNamesEndingInDotJpgOrJpegAreDecoded)
{
    const struct {
        const char *name;
        bool decoded;
    } cases[] = {{"a.jpg", true},   {"B.JPEG", true},  {"c.JpG", true}, {"photojpeg", true},
                 {"d.jpe", false},  {"e.png", false},  {"jpg", false},  {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = path(c.name);
        // path("") is empty, so no file is written for the empty name.
        if (!file.empty())
            writeBinaryFile(file, encodeJpeg(20, 10));
        OutputCapture capture;
        // Names shorter than four characters are passed bare, not inside the folder, so the check
        // sees just "jpg" or "".
        Fl_RGB_Image *image = preview->loadImage(std::string(c.name).size() < 4 ? c.name : file, 1);
        capture.stop();
        EXPECT_EQ(c.decoded, image != nullptr);
        EXPECT_EQ(c.decoded ? " loading " + file + "  w x h 20 10\n" : "", capture.out());
        // loadImage hands the image to the caller, who deletes it.
        delete image;
    }
}

TEST_F(Fltk13PreviewTest, aFileThatDoesNotDecodeGivesNoImageAndIsTriedAgain)
{
    writeTextFile(photos / "broken.jpg", "not a photograph");
    show("b.jpg", "a.jpg", "c.jpg");
    OutputCapture capture;
    preview->showImages(path("broken.jpg"), 1, path("b.jpg"), 1, path("c.jpg"), 1);
    capture.stop();
    // A failed decode still prints its line, with size 0 0, and reports on stderr.
    EXPECT_NE(std::string::npos, capture.out().find(" loading " + path("broken.jpg") + "  w x h 0 0\n"));
    EXPECT_NE(std::string::npos, capture.err().find("broken.jpg"));
    EXPECT_EQ(path("broken.jpg"), preview->getCacheEntry(1).file);
    EXPECT_EQ(nullptr, preview->getCacheEntry(1).image);
    // The box goes on showing b, which the cache still holds.
    EXPECT_EQ(preview->getCacheEntry(0).image, preview->image());
    // A failed decode is not remembered: showing it again tries once more.
    EXPECT_NE(std::string::npos, show("broken.jpg", "b.jpg", "c.jpg").find(" loading " + path("broken.jpg")));
}

TEST_F(Fltk13PreviewTest, aNamedPipeIsAFileThatDoesNotOpenAndTheNeighboursFollowWithoutWaiting)
{
    makeNamedPipe(path("pipe.jpg"));
    OutputCapture capture;
    // The helper reports whether the call ended while nothing wrote into the pipe.
    bool ended = endsWithoutWaitingForPipes(
        {path("pipe.jpg")}, [&] { preview->showImages(path("pipe.jpg"), 1, path("a.jpg"), 1, path("c.jpg"), 1); });
    capture.stop();
    EXPECT_TRUE(ended);
    // The pipe gets a loading line of 0 x 0, with nothing on stderr, and both neighbours are still
    // decoded.
    EXPECT_EQ("cache [__]\n" + loading("pipe.jpg", 0, 0) + loading("a.jpg") + loading("c.jpg"), capture.out());
    EXPECT_EQ("", capture.err());
    EXPECT_EQ(nullptr, preview->getCacheEntry(1).image);
    EXPECT_NE(nullptr, preview->getCacheEntry(0).image);
    EXPECT_NE(nullptr, preview->getCacheEntry(2).image);
}

TEST_F(Fltk13PreviewTest, aFolderAsCurrentKeepsTheShownImageUntilTheCacheDropsIt)
{
    show("b.jpg", "a.jpg", "c.jpg");
    Fl_Image *b = preview->image();
    // ".." is not decoded and prints no loading line; b.jpg becomes the next entry without being
    // decoded again.
    EXPECT_EQ(cacheLine("a.jpg", "b.jpg", "c.jpg"), show("..", "", "b.jpg"));
    // The box keeps b.jpg while the current entry has no image.
    EXPECT_EQ(b, preview->image());
    EXPECT_EQ(path(".."), preview->getCacheEntry(1).file);
    EXPECT_EQ(b, preview->getCacheEntry(2).image);
    show("e.png", "", "");
    // With nothing cached left, the box is emptied.
    EXPECT_EQ(nullptr, preview->image());
}

// A call made from the events handled during the check is shown once the
// running call ends; the running call then decodes no neighbours of its own.
TEST_F(Fltk13PreviewTest, aCallDuringTheCheckIsShownWhenTheRunningCallEnds)
{
    duringTheCheck([&] { preview->showImages(path("e.jpg"), 1, path("d.jpg"), 1, path("f.jpg"), 1); });
    // The nested call prints the cache with only b.jpg in it, since no neighbour was decoded yet,
    // then decodes e, d and f; the outer call decodes none of a.jpg and c.jpg afterwards.
    EXPECT_EQ("cache [__]\n" + loading("b.jpg") + cacheLine("", "b.jpg", "") + loading("e.jpg") + loading("d.jpg") +
                  loading("f.jpg"),
              show("b.jpg", "a.jpg", "c.jpg"));
    expectCache("d.jpg", "e.jpg", "f.jpg");
    // e.jpg is 96 x 48, fitted by width: 500 * 48 / 96 = 250.
    EXPECT_EQ((Size{500, 250}), sizeOf(preview->image()));
}

namespace {

// A photograph of 4000 x 3000 with its top-left quarter red and the rest
// blue, so that its turn shows where the red quarter went.
class Fltk13PreviewFitTest : public Fltk13PreviewTest {
protected:
    static void SetUpTestSuite()
    {
        // Encoded once for the whole suite, since a 4000 x 3000 photograph is slow to build, and
        // freed in TearDownTestSuite.
        large = new Bytes(encodeJpeg(4000, 3000, [](int x, int y) {
            return x < 2000 && y < 1500 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
        }));
    }
    static void TearDownTestSuite() { delete large; }

    static Bytes *large;
};

// Static member definition; null until the suite is set up.
Bytes *Fltk13PreviewFitTest::large = nullptr;

enum Corner { topLeft, topRight, bottomRight, bottomLeft };

// The quarter of the image whose middle pixel is red.
int redCorner(const Fl_RGB_Image *image)
{
    const auto *pixels = reinterpret_cast<const unsigned char *>(image->data()[0]);
    // Samples the middle of each quarter at a quarter and three quarters of each side, in the
    // Corner order.
    const int xs[] = {1, 3, 3, 1}, ys[] = {1, 1, 3, 3};
    for (int corner = topLeft; corner <= bottomLeft; ++corner) {
        // Assumes three bytes per pixel; for 500 x 375 the top-left sample is row 375 / 4 = 93,
        // column 500 / 4 = 125, at byte (93 * 500 + 125) * 3.
        const unsigned char *p = pixels + ((ys[corner] * image->h() / 4) * image->w() + xs[corner] * image->w() / 4) * 3;
        // Loose limits on red and blue allow for JPEG loss.
        if (p[0] > 200 && p[2] < 60)
            return corner;
    }
    // -1 when no sample is red.
    return -1;
}

}

TEST_F(Fltk13PreviewFitTest, aPhotographIsTurnedByItsOrientationAndFittedToTheBox)
{
    writeBinaryFile(photos / "large.jpg", *large);
    const struct {
        int orientation;
        const char *line;
        Size size;
        Corner red;
    } cases[] = {{1, "1000 750", {500, 375}, topLeft},    {6, "750 1000", {290, 386}, topRight},
                 {3, "1000 750", {500, 375}, bottomRight}, {8, "750 1000", {290, 386}, bottomLeft},
                 {2, "1000 750", {500, 375}, topLeft},    {4, "1000 750", {500, 375}, topLeft},
                 {5, "1000 750", {500, 375}, topLeft},    {7, "1000 750", {500, 375}, topLeft},
                 {0, "1000 750", {500, 375}, topLeft}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        OutputCapture capture;
        Fl_RGB_Image *image = preview->loadImage(path("large.jpg"), c.orientation);
        capture.stop();
        EXPECT_EQ(" loading " + path("large.jpg") + "  w x h " + c.line + "\n", capture.out());
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(c.size, sizeOf(image));
        EXPECT_EQ(c.red, redCorner(image));
        delete image;
    }
}

namespace {

// A 3 x 2 image whose pixels are the letters A to F, row by row.
Fl_RGB_Image *lettersImage()
{
    // Static: the image points at this buffer rather than owning it, so it must outlive the image;
    // each call rewrites the same bytes.
    static unsigned char pixels[3 * 2 * 3];
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            pixels[i * 3 + k] = static_cast<unsigned char>('A' + i);
    return new Fl_RGB_Image(pixels, 3, 2, 3);
}

// The image's pixels as letters, rows separated by "/"; every byte of a
// pixel must agree.
std::string lettersOf(const Fl_RGB_Image *image)
{
    const auto *pixels = reinterpret_cast<const unsigned char *>(image->data()[0]);
    std::string text;
    for (int r = 0; r < image->h(); ++r) {
        if (r > 0)
            text += "/";
        for (int c = 0; c < image->w(); ++c) {
            const unsigned char *p = pixels + (r * image->w() + c) * 3;
            // A pixel whose bytes differ shows as '?'.
            text += p[0] == p[1] && p[1] == p[2] ? static_cast<char>(p[0]) : '?';
        }
    }
    return text;
}

}

TEST(rotateImage, turnsClockwiseIntoANewImage)
{
    Fl_RGB_Image *input = lettersImage();
    const struct {
        int angle;
        const char *letters;
    } cases[] = {{90, "DA/EB/FC"}, {180, "FED/CBA"}, {270, "CF/BE/AD"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        Fl_RGB_Image *turned = rotateImage(input, c.angle);
        EXPECT_EQ(c.letters, lettersOf(turned));
        // Each turned image keeps three bytes per pixel.
        EXPECT_EQ(3, turned->d());
        delete turned;
    }
    // The input is left unchanged by all three turns.
    EXPECT_EQ("ABC/DEF", lettersOf(input));
    delete input;
}
