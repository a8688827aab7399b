// Arbitrary bytes as a mesh a child process handed back: the decoder never
// reads outside the input, and a mesh it builds has every index inside its
// buffer's vertices.
#include "fuzz/render/KeFuzzNullDevice.h"
#include "render/files/KeMeshTransfer.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const KeIrrPtr<irr::IrrlichtDevice> device = keFuzzNullDevice();
    std::string error;
    const auto mesh = keDecodeMesh({data, size}, device.get(), error);
    if (!mesh)
        return 0;
    irr::scene::IMesh* frame = mesh->getMesh(0);
    for (irr::u32 b = 0; frame && b < frame->getMeshBufferCount(); ++b)
    {
        irr::scene::IMeshBuffer* buffer = frame->getMeshBuffer(b);
        for (irr::u32 i = 0; i < buffer->getIndexCount(); ++i)
            if (buffer->getIndices()[i] >= buffer->getVertexCount())
                std::abort();
    }
    return 0;
}
