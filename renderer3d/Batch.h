// Batch: models that share one texture, with the materials they draw with. A model's
// material points into its own batch, and that material's texture is the batch's; nothing
// points across batches. Vectors are sized once, before anything points into them.
#pragma once

#include "tuk/Material.h"
#include "tuk/Model.h"
#include "tuk/Texture.h"

#include <vector>

struct Batch {
    tuk::Texture texture;
    std::vector<tuk::Material> materials;
    std::vector<tuk::Model> models;
};
