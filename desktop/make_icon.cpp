// make_icon IN.png OUT.png X Y W H SIZE: the rectangle (X, Y, W, H) of the
// picture IN, shrunk by a whole factor to fit SIZE x SIZE (each pixel of OUT
// the mean of a square of IN), centred on a transparent square. It turns a
// piece of a screenshot of the shell into its icon.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Pixels lie row by row without padding, as red, green, blue and alpha bytes, so pixel (px, py)
// starts at (py * width + px) * 4. Shrink and Crop both index by this rule.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
};

bool Read(const char* path, Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    // Set only after the header is read, since that step fills in the file's own format. It makes
    // libpng convert whatever the file holds to 8-bit RGBA, and PNG_IMAGE_SIZE below depends on
    // it.
    image.format = PNG_FORMAT_RGBA;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr) != 0;
}

bool Write(const char* path, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path, 0, p.rgba.data(), 0, nullptr) != 0;
}

Picture Shrink(const Picture& in, int size) {
    // The smallest whole factor at which both sides fit; a picture that fits already keeps 1 and
    // is not enlarged. For 102 x 60 into 32, factor 3 gives 34 x 20, still too wide, and 4 gives
    // 25 x 15. The two columns left over at the right are dropped, and the offsets become 3 and 8.
    // The loop needs size >= 1, which main checks.
    int factor = 1;
    while (in.width / factor > size || in.height / factor > size) ++factor;
    const int w = in.width / factor, h = in.height / factor;
    const int offX = (size - w) / 2, offY = (size - h) / 2;
    Picture out;
    out.width = out.height = size;
    // Zero bytes are transparent black, so whatever the centred picture does not cover stays
    // transparent.
    out.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint8_t* s =
                        &in.rgba[(static_cast<size_t>(y * factor + dy) * in.width + x * factor + dx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += s[c];
                }
            uint8_t* d = &out.rgba[(static_cast<size_t>(offY + y) * size + offX + x) * 4];
            // The division rounds down: with factor 2, the values 10, 11, 11, 11 sum to 43 and
            // give 10.
            for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(sum[c] / (factor * factor));
        }
    return out;
}

}  // namespace

// Checks no bounds itself: the caller must pass a rectangle that lies wholly inside the picture,
// as main does.
Picture Crop(const Picture& in, int x, int y, int w, int h) {
    Picture out;
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int r = 0; r < h; ++r)
        std::copy_n(&in.rgba[(static_cast<size_t>(y + r) * in.width + x) * 4], static_cast<size_t>(w) * 4,
                    &out.rgba[static_cast<size_t>(r) * w * 4]);
    return out;
}

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: make_icon IN.png OUT.png X Y W H SIZE\n");
        return 2;
    }
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]), w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    const int size = std::atoi(argv[7]);
    Picture in;
    if (!Read(argv[1], in)) {
        std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    // Tested after the read because the rectangle is measured against the picture's real size.
    // Exit code 2 means wrong arguments, 1 a file that could not be read or written.
    if (size < 1 || size > 1024 || x < 0 || y < 0 || w < 1 || h < 1 || x + w > in.width || y + h > in.height) {
        std::fprintf(stderr, "make_icon: the rectangle or the size does not fit %s\n", argv[1]);
        return 2;
    }
    if (!Write(argv[2], Shrink(Crop(in, x, y, w, h), size))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
