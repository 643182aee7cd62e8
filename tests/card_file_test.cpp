// The file source: BMP and PNG pictures delivered as the file holds them,
// and a decoder that refuses damaged files without reading past them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "card_support.h"
#include "cepci32/PictureFile.h"

using namespace cardtest;

namespace {

constexpr int W = 640, H = 480;

std::vector<uint8_t> randomPixels(int width, int height, uint32_t seed, int channels = 3) {
  std::vector<uint8_t> pixels(size_t(width) * height * channels);
  for (auto& b : pixels) b = uint8_t(nextRandom(seed));
  return pixels;
}

std::vector<uint8_t> makePng(int width, int height, const std::vector<uint8_t>& topDown, bool alpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, topDown.data(), 0, nullptr));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, topDown.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> grabFile(const std::vector<uint8_t>& file, const std::function<void()>& setup = [] {}) {
  const std::string path = temporaryPath("picture");
  writeFile(path, file);
  CardSession card({{"CEPCI32_SOURCE", "file:" + path}});
  EXPECT_EQ(card.initResult(), 0);
  std::remove(path.c_str());  // read at ceInit: the grabs no longer need it
  setup();
  int32_t result = -1;
  auto frame = grabFrame(&result);
  EXPECT_EQ(result, 0);
  return frame;
}

TEST(CardFile, BottomUpBmpArrivesAsTheFileHoldsItsRows) {
  const auto pixels = randomPixels(W, H, 7);
  const auto file = makeBmp(W, H, pixels);
  const std::vector<uint8_t> fileRows(file.begin() + 54, file.end());
  EXPECT_TRUE(grabFile(file) == fileRows);
  EXPECT_TRUE(grabFile(file) == grabFile(makeBmp(W, H, pixels, true))) << "top-down BMP";
}

TEST(CardFile, PngArrivesUpright) {
  const auto pixels = randomPixels(W, H, 11);
  const auto upright = flipRows(pixels, W * 3);  // the card delivers the bottom row first
  EXPECT_TRUE(grabFile(makePng(W, H, pixels, false)) == upright) << "RGB";
  auto withAlpha = randomPixels(W, H, 11, 4);
  for (size_t i = 0; i < size_t(W) * H; ++i)
    for (int c = 0; c < 3; ++c) withAlpha[i * 4 + c] = pixels[i * 3 + c];
  EXPECT_TRUE(grabFile(makePng(W, H, withAlpha, true)) == upright) << "RGBA keeps its colour bytes";
}

TEST(CardFile, ImageFlipFalseDeliversTheFileUpsideDown) {
  const auto pixels = randomPixels(W, H, 3);
  EXPECT_TRUE(grabFile(makeBmp(W, H, pixels), [] { ceSetImageFlip(0); }) == pixels);
}

TEST(CardFile, OtherSizesAreSampledAtTheNearestPixel) {
  // 3 x 2 picture (odd row length, so BMP rows carry padding) to 6 x 4.
  const auto pixels = randomPixels(3, 2, 5);
  const auto frame = grabFile(makeBmp(3, 2, pixels), [] { ceSetCaptureSize(6, 4); });
  ASSERT_EQ(frame.size(), 6u * 4 * 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(frame[(size_t(3 - y) * 6 + x) * 3 + c], pixels[(size_t(y / 2) * 3 + x / 2) * 3 + c]);
}

// One field of a valid 2 x 2 BMP set to a value the decoder must refuse.
TEST(CardFile, DamagedBmpHeadersAreRefused) {
  const auto good = makeBmp(2, 2, randomPixels(2, 2, 1));
  cepci32::Picture picture;
  std::string why;
  ASSERT_TRUE(cepci32::decodePicture(good.data(), good.size(), picture, why)) << why;
  struct Case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"header of 12 bytes", 14, {12, 0, 0, 0}},
      {"header beyond the data", 14, {124, 0, 0, 0}},
      {"zero width", 18, {0, 0, 0, 0}},
      {"negative width", 18, {0xfe, 0xff, 0xff, 0xff}},
      {"zero height", 22, {0, 0, 0, 0}},
      {"most negative height", 22, {0, 0, 0, 0x80}},
      {"absurd width", 18, {0, 0, 0, 0x10}},
      {"absurd area", 18, {0, 0x20, 0, 0, 0, 0x20, 0, 0}},
      {"two planes", 26, {2, 0}},
      {"8 bits a pixel", 28, {8, 0}},
      {"32 bits a pixel", 28, {32, 0}},
      {"compressed", 30, {1, 0, 0, 0}},
      {"pixels inside the header", 10, {20, 0, 0, 0}},
      {"pixels past the end", 10, {0xf0, 0xff, 0, 0}},
      {"taller than its data", 22, {3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.offset));
    EXPECT_FALSE(cepci32::decodePicture(bad.data(), bad.size(), picture, why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_TRUE(picture.bgr.empty()) << c.name;
  }
}

TEST(CardFile, TruncatedAndForeignDataIsRefused) {
  const auto bmp = makeBmp(4, 4, randomPixels(4, 4, 2));
  const auto png = makePng(4, 4, randomPixels(4, 4, 2), false);
  cepci32::Picture picture;
  std::string why;
  for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(40), bmp.size() - 1})
    EXPECT_FALSE(cepci32::decodePicture(bmp.data(), length, picture, why)) << "BMP cut at " << length;
  for (size_t length : {size_t(8), size_t(20), size_t(40), png.size() / 2, png.size() - 13})
    EXPECT_FALSE(cepci32::decodePicture(png.data(), length, picture, why)) << "PNG cut at " << length;
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_FALSE(cepci32::decodePicture(text.data(), text.size(), picture, why));
  EXPECT_FALSE(cepci32::decodePicture(nullptr, 0, picture, why));
}

// A caller reading many files keeps one buffer, whose start moves to a page
// boundary: a later file a little larger than the last must still fit
// behind that start.
TEST(CardFile, AKeptBufferTakesALargerFileWithoutWritingPastItsEnd) {
  std::vector<uint8_t> bytes;
  cepci32::Picture picture;
  std::string why;
  uint32_t seed = 5;
  for (int height : {480, 482, 483, 480, 481}) {  // a row more is 1,920 bytes, less than a page
    SCOPED_TRACE(height);
    const std::vector<uint8_t> pixels = randomPixels(W, height, seed++);
    const std::string path = temporaryPath("grow.bmp");
    writeFile(path, makeBmp(W, height, pixels));
    ASSERT_TRUE(cepci32::loadPictureFile(path, bytes, picture, why)) << why;
    std::remove(path.c_str());
    EXPECT_EQ(picture.height, height);
    EXPECT_EQ(picture.bgr, pixels);
  }
}

// A PNG of any libpng format (palette ones with their colour map) through
// libpng's own writer.
std::vector<uint8_t> writePng(png_uint_32 format, int width, int height, const void* pixels,
                              const void* colourMap = nullptr, png_uint_32 colourMapEntries = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  image.colormap_entries = colourMapEntries;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colourMap)) << image.message;
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colourMap)) << image.message;
  bytes.resize(size);
  return bytes;
}

// The kinds of PNG that common tools write are expanded to 8-bit blue,
// green, red: palette (packed to 2 bits here, with and without
// transparency), grey and grey with alpha, 16 bits a sample (scaled to 8),
// alpha dropped rather than blended.
TEST(CardFile, PngOfEveryCommonKindIsExpandedToEightBitColour) {
  const uint8_t paletteRgb[] = {10, 20, 30, 200, 100, 50, 7, 7, 7};
  const uint8_t paletteRgba[] = {10, 20, 30, 255, 200, 100, 50, 0, 7, 7, 7, 128};
  const uint8_t indexes[] = {0, 1, 2, 1};
  const uint8_t grey[] = {0, 90, 180, 255};
  const uint8_t greyAlpha[] = {0, 255, 90, 0, 180, 128, 255, 255};
  const uint16_t grey16[] = {0, 257 * 90, 257 * 180, 65535};
  const uint16_t rgb16[] = {257 * 1, 257 * 2, 257 * 3, 257 * 40, 257 * 50, 257 * 60,
                            257 * 7, 257 * 8, 257 * 9, 257 * 250, 257 * 251, 257 * 252};
  // Each pixel as blue, green, red, top row first.
  const std::vector<uint8_t> fromPalette = {30, 20, 10, 50, 100, 200, 7, 7, 7, 50, 100, 200};
  const std::vector<uint8_t> fromGrey = {0, 0, 0, 90, 90, 90, 180, 180, 180, 255, 255, 255};
  const std::vector<uint8_t> fromRgb16 = {3, 2, 1, 60, 50, 40, 9, 8, 7, 252, 251, 250};
  struct Case {
    const char* kind;
    std::vector<uint8_t> file;
    std::vector<uint8_t> bgr;
  } cases[] = {
      {"palette", writePng(PNG_FORMAT_RGB_COLORMAP, 2, 2, indexes, paletteRgb, 3), fromPalette},
      {"palette with transparency", writePng(PNG_FORMAT_RGBA_COLORMAP, 2, 2, indexes, paletteRgba, 3), fromPalette},
      {"grey", writePng(PNG_FORMAT_GRAY, 2, 2, grey), fromGrey},
      {"grey with alpha", writePng(PNG_FORMAT_GA, 2, 2, greyAlpha), fromGrey},
      {"16-bit grey", writePng(PNG_FORMAT_LINEAR_Y, 2, 2, grey16), fromGrey},
      {"16-bit colour", writePng(PNG_FORMAT_LINEAR_RGB, 2, 2, rgb16), fromRgb16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    cepci32::Picture picture;
    std::string why;
    ASSERT_TRUE(cepci32::decodePicture(c.file.data(), c.file.size(), picture, why)) << why;
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.bgr, c.bgr);
  }
}

// Random damage to valid files: the decoder either refuses or returns a
// picture whose size matches its pixels. Run under the address sanitizer
// this also shows it never reads outside the data.
TEST(CardFile, RandomlyDamagedFilesNeverBreakTheDecoder) {
  const std::vector<std::vector<uint8_t>> originals = {
      makeBmp(5, 3, randomPixels(5, 3, 9)), makeBmp(4, 4, randomPixels(4, 4, 9), true),
      makePng(5, 3, randomPixels(5, 3, 9), false), makePng(3, 3, randomPixels(3, 3, 9, 4), true)};
  uint32_t random = 12345;
  for (const auto& original : originals) {
    int decoded = 0, refused = 0;
    for (int round = 0; round < 1500; ++round) {
      auto damaged = original;
      const int flips = 1 + int(nextRandom(random) % 4);
      for (int i = 0; i < flips; ++i) damaged[nextRandom(random) % damaged.size()] = uint8_t(nextRandom(random));
      if (nextRandom(random) % 4 == 0) damaged.resize(nextRandom(random) % damaged.size());
      cepci32::Picture picture;
      std::string why;
      if (cepci32::decodePicture(damaged.data(), damaged.size(), picture, why)) {
        ++decoded;
        ASSERT_GT(picture.width, 0);
        ASSERT_GT(picture.height, 0);
        ASSERT_EQ(picture.bgr.size(), size_t(picture.width) * picture.height * 3);
      } else {
        ++refused;
        ASSERT_FALSE(why.empty()) << "round " << round << ": refused without a reason";
        ASSERT_EQ(picture.width, 0);
        ASSERT_EQ(picture.height, 0);
        ASSERT_TRUE(picture.bgr.empty());
      }
    }
    // Both outcomes are exercised: damage the decoder still takes (pixel
    // bytes) and damage it refuses (headers, truncation).
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
  }
}

TEST(CardFile, UnusableFileFailsInitWithOneLine) {
  const std::string missing = temporaryPath("missing.bmp");
  const std::string junk = temporaryPath("junk.bmp");
  writeFile(junk, {'B', 'M', 1, 2, 3});
  for (const std::string& path : {missing, junk}) {
    setCardEnvironment({{"CEPCI32_SOURCE", "file:" + path}});
    int32_t result = 0;
    const std::string err = captureStderr([&] { result = ceInit(); });
    EXPECT_NE(result, 0) << path;
    EXPECT_EQ(err.rfind("CEPCI32: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    ceExit();
  }
  std::remove(junk.c_str());
}

// Opens and closes the write end of a FIFO every 50 ms after a grace period
// of a few seconds, so that a reader blocked on it gets its end of file and
// a hang fails the test instead of holding it.
class FifoUnblocker {
 public:
  explicit FifoUnblocker(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!done_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::chrono::steady_clock::now() < grace) continue;
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          used_ = true;
          close(fd);
        }
      }
    });
  }
  ~FifoUnblocker() {
    done_ = true;
    thread_.join();
  }
  bool used() const { return used_; }

 private:
  std::string path_;
  std::atomic<bool> done_{false}, used_{false};
  std::thread thread_;
};

// A file that is no regular file is refused at once: a FIFO without a writer
// (which would block the read for good), a device. In a folder such an entry
// is skipped like a picture that does not decode.
TEST(CardFile, SpecialFilesAreRefusedWithoutWaiting) {
  const std::string fifo = temporaryPath("fifo.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    FifoUnblocker unblocker(fifo);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
      setCardEnvironment({{"CEPCI32_SOURCE", "file:" + path}});
      int32_t result = 0;
      const std::string err = captureStderr([&] { result = ceInit(); });
      EXPECT_NE(result, 0) << path;
      EXPECT_EQ(err, "CEPCI32: CEPCI32_SOURCE: cannot use file \"" + path + "\": not a regular file or folder\n");
      ceExit();
    }
    EXPECT_FALSE(unblocker.used()) << "ceInit waited for a writer";
  }
  const std::string folder = temporaryPath("special");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string entry = folder + "/a.bmp";
  ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
  writeFile(folder + "/b.bmp", makeBmp(2, 2, std::vector<uint8_t>(12, 77)));
  {
    FifoUnblocker unblocker(entry);
    int32_t result = -1;
    std::vector<uint8_t> frame;
    const std::string err = captureStderr([&] {
      CardSession card({{"CEPCI32_SOURCE", "file:" + folder}});
      result = card.initResult();
      int32_t grabbed = -1;
      if (result == 0) frame = grabFrame(&grabbed);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "CEPCI32: skipping picture " + entry + ": not a regular file\n");
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame[0], 77);
    EXPECT_FALSE(unblocker.used()) << "the folder waited for a writer";
  }
  std::remove(entry.c_str());
  std::remove((folder + "/b.bmp").c_str());
  rmdir(folder.c_str());
  std::remove(fifo.c_str());
}

}  // namespace
