// Writes the three textures of the arena into a directory (default: the current one):
// gcheck.tga, a checkerboard floor whose squares are one map cell each at the floor's
// repeat; briques.jpg, bricks for walls; smiley.png, a white sphere wrap with two faces,
// white so that the item colours tint it cleanly. The outputs are committed under
// arena/Data/Texture/; run this again only to change them.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Image {
    int width;
    int height;
    std::vector<uint8_t> rgb;

    Image(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3) {}
    void Set(int x, int y, int r, int g, int b) {
        uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = uint8_t(std::clamp(r, 0, 255));
        p[1] = uint8_t(std::clamp(g, 0, 255));
        p[2] = uint8_t(std::clamp(b, 0, 255));
    }
};

// Ten squares a side, as the floor repeats its texture ten times over a hundred cells.
Image Checkerboard() {
    constexpr int SQUARES = 10;
    constexpr int SQUARE = 25;
    Image image(SQUARES * SQUARE, SQUARES * SQUARE);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool light = ((x / SQUARE) + (y / SQUARE)) % 2 == 0;
            const bool edge = x % SQUARE == 0 || y % SQUARE == 0;
            const int v = edge ? 100 : light ? 165 : 125;
            image.Set(x, y, v, v, v - 4);
        }
    }
    return image;
}

Image Bricks() {
    constexpr int SIZE = 256;
    constexpr int BRICK_W = 64;
    constexpr int BRICK_H = 32;
    constexpr int MORTAR = 4;
    Image image(SIZE, SIZE);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> shade(-22, 22);
    std::uniform_int_distribution<int> grain(-10, 10);
    std::vector<int> brickShade((SIZE / BRICK_H) * (SIZE / BRICK_W + 1));
    for (int& s : brickShade) {
        s = shade(random);
    }
    for (int y = 0; y < SIZE; ++y) {
        const int row = y / BRICK_H;
        const int offset = row % 2 ? BRICK_W / 2 : 0;
        for (int x = 0; x < SIZE; ++x) {
            const int shifted = (x + offset) % SIZE;
            const int column = shifted / BRICK_W;
            const bool mortar = y % BRICK_H < MORTAR || shifted % BRICK_W < MORTAR;
            const int n = grain(random);
            if (mortar) {
                image.Set(x, y, 150 + n, 145 + n, 135 + n);
            } else {
                const int s = brickShade[size_t(row * (SIZE / BRICK_W + 1) + column)];
                image.Set(x, y, 140 + s + n, 62 + s / 2 + n, 42 + s / 2 + n);
            }
        }
    }
    return image;
}

// Wrapped around a sphere: u goes once round, v from the top pole to the bottom one. Two
// faces on the equator, half a turn apart.
Image Smiley() {
    constexpr int WIDTH = 256;
    constexpr int HEIGHT = 128;
    Image image(WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            image.Set(x, y, 250, 250, 250);
        }
    }
    auto face = [&](double cu) {
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                // Distances in face units: u stretches twice as far as v.
                const double dx = (double(x) - cu) / 2.0;
                const double dy = double(y) - 64.0;
                const bool eye =
                    std::hypot(dx + 9, dy + 10) < 4.5 || std::hypot(dx - 9, dy + 10) < 4.5;
                const double r = std::hypot(dx, dy + 2);
                const bool smile = r > 15 && r < 19 && dy + 2 > 4;
                const bool ring = std::hypot(dx, dy) > 27 && std::hypot(dx, dy) < 29.5;
                if (eye || smile || ring) {
                    image.Set(x, y, 20, 20, 20);
                }
            }
        }
    };
    face(64);
    face(192);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string directory = argc > 1 ? argv[1] : ".";
    const Image floor = Checkerboard();
    const Image bricks = Bricks();
    const Image smiley = Smiley();
    const bool written =
        stbi_write_tga((directory + "/gcheck.tga").c_str(), floor.width, floor.height, 3,
                       floor.rgb.data()) &&
        stbi_write_jpg((directory + "/briques.jpg").c_str(), bricks.width, bricks.height, 3,
                       bricks.rgb.data(), 90) &&
        stbi_write_png((directory + "/smiley.png").c_str(), smiley.width, smiley.height, 3,
                       smiley.rgb.data(), smiley.width * 3);
    if (!written) {
        std::fprintf(stderr, "lumivane_textures: cannot write into %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
