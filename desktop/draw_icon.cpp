// draw_icon OUT.png SIZE: KOV's small icon, drawn for SIZE x SIZE (16, 32,
// 48 or 64) in the shell's own colours: a yellow folder on the blue of the
// version panel, and from 32 on a command button under it. A screenshot
// shrunk to these sizes is a grey blur; a glyph laid out on whole pixels of
// each size stays readable.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The shell's palette (as its screen shows it).
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kFace = 0xB2B2B2, kShadow = 0x656565,
                   kBlue = 0x003CA1, kYellow = 0xF2F200, kDarkYellow = 0x9A9A00;

struct Canvas {
    int size = 0;
    std::vector<uint8_t> rgba;  // size * size * 4, transparent at first

    explicit Canvas(int s) : size(s), rgba(static_cast<size_t>(s) * s * 4, 0) {}

    void Put(int x, int y, uint32_t rgb) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
        p[0] = static_cast<uint8_t>(rgb >> 16);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb);
        p[3] = 255;
    }
    // The pixels x0..x1, y0..y1, both ends included.
    void Fill(int x0, int y0, int x1, int y1, uint32_t rgb) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Put(x, y, rgb);
    }
    void Frame(int x0, int y0, int x1, int y1, int width, uint32_t rgb) {
        Fill(x0, y0, x1, y0 + width - 1, rgb);
        Fill(x0, y1 - width + 1, x1, y1, rgb);
        Fill(x0, y0, x0 + width - 1, y1, rgb);
        Fill(x1 - width + 1, y0, x1, y1, rgb);
    }
    // A raised face as the shell draws its buttons: light top and left
    // edges, dark bottom and right ones, inside a black line.
    void Bevel(int x0, int y0, int x1, int y1, int width, uint32_t face) {
        Fill(x0, y0, x1, y1, kBlack);
        Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, kShadow);
        Fill(x0 + 1, y0 + 1, x1 - 1 - width, y1 - 1 - width, kWhite);
        Fill(x0 + 1 + width, y0 + 1 + width, x1 - 1 - width, y1 - 1 - width, face);
    }
};

// Everything is laid out on a grid of 16 x 16 cells, a cell being u x u
// pixels; the lines stay thin (one pixel up to 32, more from 48 on) so that
// the shapes keep their room.
void Draw(Canvas& c) {
    const int u = c.size / 16, line = u >= 3 ? u / 2 + 1 : 1;
    const int last = c.size - 1;
    auto at = [u](int cell) { return cell * u; };            // first pixel of a cell
    auto end = [u](int cell) { return cell * u + u - 1; };  // last pixel of a cell

    // The tile: the version panel's blue inside a black line, with the
    // panel's white inner frame where there is room for it.
    c.Fill(0, 0, last, last, kBlue);
    c.Frame(0, 0, last, last, line, kBlack);
    if (u >= 2) c.Frame(at(1), at(1), end(14), end(14), line, kWhite);

    // The folder: a tab on its top left, the body under it, in yellow with
    // a black outline and a darker fold along the top of the body.
    const int folderTop = u >= 2 ? 3 : 4, folderBottom = u >= 2 ? 9 : 11;
    const int left = u >= 2 ? 3 : 2, right = u >= 2 ? 12 : 13;
    c.Fill(at(left), at(folderTop - 1), end(left + 3), end(folderTop), kBlack);
    c.Fill(at(left) + line, at(folderTop - 1) + line, end(left + 3) - line, end(folderTop), kYellow);
    c.Fill(at(left), at(folderTop + 1), end(right), end(folderBottom), kBlack);
    c.Fill(at(left) + line, at(folderTop + 1) + line, end(right) - line, end(folderBottom) - line, kYellow);
    c.Fill(at(left) + line, at(folderTop + 1) + line, end(right) - line, at(folderTop + 1) + 2 * line - 1,
           kDarkYellow);

    // From 32 on, one of the shell's command buttons under the folder: the
    // grey face with its bevel and a yellow word-like bar on it.
    if (u >= 2) {
        c.Bevel(at(3), at(11), end(12), end(13), line, kFace);
        const int mid = (at(11) + end(13)) / 2;
        c.Fill(at(5), mid - line / 2 - (u >= 3 ? 1 : 0), end(10), mid + line / 2, kYellow);
    }
}

bool Write(const char* path, const Canvas& c) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = static_cast<png_uint_32>(c.size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path, 0, c.rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_icon OUT.png SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 64 || size % 16 != 0) {
        std::fprintf(stderr, "draw_icon: the size is 16, 32, 48 or 64, not %s\n", argv[2]);
        return 2;
    }
    Canvas c(size);
    Draw(c);
    if (!Write(argv[1], c)) {
        std::fprintf(stderr, "draw_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
