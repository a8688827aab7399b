/*
 * Translates a SPIR-V module to GLSL 1.20 that reads Irrlicht's fixed-function vertex attributes,
 * and lists the constants and samplers it declares. keSpirvToGlsl checks the module and its stage,
 * then drives a Converter around SPIRV-Cross. The order is fixed: prepare renames resources before
 * the compile, reflect reads the final names after it, and finish edits the generated text. The
 * names given in prepare tie these steps together, since finish recognises declarations by them.
 */
#include "render/gl/KeSpirvToGlsl.h"

#include "render/gl/IKeVideoDriverExt.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <spirv_cross/spirv_glsl.hpp>
#include <sstream>

namespace
{

constexpr uint32_t kSpirvMagic = 0x07230203u;

struct SemanticName
{
    std::string base;
    int index = 0;
};

// "TEXCOORD" and "TEXCOORD0" name the same register, as in Direct3D.
SemanticName splitSemantic(const std::string& semantic)
{
    std::string upper = semantic;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Walks back over the trailing digits: "texcoord12" splits into TEXCOORD and 12, and a name
    // without digits gets index 0.
    size_t digits = upper.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(upper[digits - 1])))
        --digits;
    SemanticName out{upper.substr(0, digits), 0};
    // A number too long for an int makes stoi throw, which keSpirvToGlsl reports as a failed
    // translation.
    if (digits < upper.size())
        out.index = std::stoi(upper.substr(digits));
    return out;
}

std::string canonicalSemantic(const std::string& semantic)
{
    // "color" and "COLOR0" both become "COLOR0", so names built from this compare equal however
    // the source spells them.
    const SemanticName s = splitSemantic(semantic);
    return s.base + std::to_string(s.index);
}

std::string adaptVector(const std::string& expression, int available, int wanted)
{
    // Surplus components are cut by swizzle and missing ones filled as in (0, 0, 0, 1): gl_Vertex
    // for two components is gl_Vertex.xy, and gl_Normal for four is vec4(gl_Normal, 1.0). The
    // wanted size must be 1 to 4, which keVertexInputExpression checks.
    static const char* const kSwizzles[] = {"", ".x", ".xy", ".xyz"};
    if (wanted == available)
        return expression;
    if (wanted < available)
        return expression + kSwizzles[wanted];
    std::string out = "vec" + std::to_string(wanted) + "(" + expression;
    for (int i = available; i < wanted; ++i)
        out += i == 3 ? ", 1.0" : ", 0.0";
    return out + ")";
}

std::string semanticOf(const spirv_cross::Compiler& compiler, spirv_cross::ID id)
{
    return compiler.get_decoration_string(id, spv::DecorationHlslSemanticGOOGLE);
}

EKeConstantKind kindOf(const spirv_cross::SPIRType& type)
{
    switch (type.basetype)
    {
    case spirv_cross::SPIRType::Int:
    case spirv_cross::SPIRType::UInt:
        return EKeConstantKind::Int;
    case spirv_cross::SPIRType::Boolean:
        return EKeConstantKind::Bool;
    // Samplers do not come through here; addSamplers sets their kind itself.
    default:
        return EKeConstantKind::Float;
    }
}

int arrayLength(const spirv_cross::SPIRType& type)
{
    // Dimensions multiply, so [2][3] gives 6. A type that is no array gives 1, and a dimension of
    // size 0 counts as 1.
    int length = 1;
    for (uint32_t size : type.array)
        length *= static_cast<int>(std::max<uint32_t>(size, 1));
    return length;
}

// Serves one compile of one stage. It keeps a reference to the compiler and a pointer to the
// reflection, so both must outlive its use.
class Converter
{
public:
    Converter(spirv_cross::CompilerGLSL& compiler, EKeShaderStage stage)
        : compiler_(compiler), stage_(stage),
          prefix_(stage == EKeShaderStage::Vertex ? "ke_vs" : "ke_ps")
    {
    }

    void prepare(SKeShaderReflection& reflection)
    {
        reflection_ = &reflection;
        const auto resources = compiler_.get_shader_resources();
        // The first block is named by the bare prefix and later ones get a number: ke_vs, then
        // ke_vs1.
        int block = 0;
        for (const auto& ubo : resources.uniform_buffers)
            addBlock(ubo, block++);
        addSamplers(resources.sampled_images);
        if (stage_ == EKeShaderStage::Vertex)
        {
            for (const auto& input : resources.stage_inputs)
                mapVertexInput(input);
            for (const auto& output : resources.stage_outputs)
                mapVarying(output, true);
        }
        else
        {
            // Only the inputs have to meet another stage, so fragment outputs keep their names.
            for (const auto& input : resources.stage_inputs)
                mapVarying(input, false);
        }
    }

    // Names are final only after compile: SPIRV-Cross renames identifiers
    // that clash with GLSL's reserved words.
    void reflect()
    {
        // Block members come before samplers, and this order decides the indices that indexOf
        // returns.
        for (const auto& block : blocks_)
            reflectBlock(block);
        for (auto& sampler : samplers_)
        {
            sampler.constant.glName = compiler_.get_name(sampler.id);
            reflection_->constants.push_back(sampler.constant);
        }
    }

    std::string finish(const std::string& glsl) const
    {
        std::istringstream in(glsl);
        std::ostringstream out;
        std::string line;
        bool headerDone = false;
        bool uniformsDone = false;
        while (std::getline(in, line))
        {
            // The declaration has to go: the #define of the same name would turn it into a
            // declaration of a built-in or of a whole expression.
            if (isReplacedDeclaration(line))
                continue;
            // The generated entry point becomes an ordinary function, so that the main appended at
            // the end can correct its result.
            if (stage_ == EKeShaderStage::Vertex && line == "void main()")
                line = "void ke_main()";
            // Declarations may only follow the #extension lines.
            if (headerDone && !uniformsDone && !line.empty() && line[0] != '#')
            {
                uniformsDone = true;
                // Only the VPOS replacement uses this uniform, so it is declared only when that
                // mapping exists, and ahead of the function bodies that expand it.
                if (replaced_.count("ke_var_VPOS0"))
                    out << "uniform vec2 ke_VposAdjust;\n";
            }
            out << line << '\n';
            // GLSL wants #version ahead of everything else, so the macros go directly after it.
            if (!headerDone && line.rfind("#version", 0) == 0)
            {
                headerDone = true;
                writeDefines(out);
            }
        }
        // The shift is scaled by w to survive the perspective divide: with an adjustment of 0.01
        // and w = 5, x grows by 0.05, which is 0.01 again after the divide.
        if (stage_ == EKeShaderStage::Vertex)
            out << "uniform vec4 ke_ClipAdjust;\n"
                   "void main()\n{\n    ke_main();\n"
                   "    gl_Position.xy += ke_ClipAdjust.xy * gl_Position.w;\n}\n";
        return out.str();
    }

private:
    struct Block
    {
        spirv_cross::ID id;
        spirv_cross::TypeID type;
    };
    struct Sampler
    {
        spirv_cross::ID id;
        SKeShaderConstant constant;
    };

    void addBlock(const spirv_cross::Resource& ubo, int index)
    {
        const std::string instance = index == 0 ? prefix_ : prefix_ + std::to_string(index);
        compiler_.set_name(ubo.id, instance);
        compiler_.set_name(ubo.base_type_id, instance + "_Globals");
        const auto& type = compiler_.get_type(ubo.base_type_id);
        // Irrlicht's matrix4 goes up unchanged: with row-major dropped, GLSL
        // reads each stored row as a column, which is what mul(v, M) expects.
        for (uint32_t i = 0; i < type.member_types.size(); ++i)
        {
            if (!compiler_.has_member_decoration(ubo.base_type_id, i, spv::DecorationRowMajor))
                continue;
            // The old decoration is removed first, so that a member never carries both layouts.
            compiler_.unset_member_decoration(ubo.base_type_id, i, spv::DecorationRowMajor);
            compiler_.set_member_decoration(ubo.base_type_id, i, spv::DecorationColMajor);
        }
        blocks_.push_back({ubo.id, ubo.base_type_id});
    }

    void reflectBlock(const Block& block)
    {
        const auto& type = compiler_.get_type(block.type);
        const std::string instance = compiler_.get_name(block.id);
        for (uint32_t i = 0; i < type.member_types.size(); ++i)
        {
            const auto& member = compiler_.get_type(type.member_types[i]);
            // Nested structs get no entry, so their fields cannot be found by name.
            if (member.basetype == spirv_cross::SPIRType::Struct)
                continue;
            SKeShaderConstant c;
            c.name = compiler_.get_member_name(block.type, i);
            // Block members are emitted as fields of a plain uniform struct, hence a name such as
            // "ke_vs.member".
            c.glName = instance + "." + c.name;
            c.kind = kindOf(member);
            const uint32_t offset = compiler_.type_struct_member_offset(type, i);
            const size_t size = compiler_.get_declared_struct_member_size(type, i);
            // A member at byte 64 starts at register 4. Sizes round up: a 12-byte vector takes one
            // register and a 64-byte matrix four. The place within a register is lost, so byte 20
            // gives register 1.
            c.registerIndex = static_cast<int>(offset / 16);
            c.registerCount = static_cast<int>((size + 15) / 16);
            c.rows = static_cast<int>(member.vecsize);
            c.columns = static_cast<int>(member.columns);
            c.elements = arrayLength(member);
            reflection_->constants.push_back(std::move(c));
        }
    }

    // Explicit registers stay; the others take the lowest free ones in
    // declaration order, as the Direct3D compiler assigns them.
    void addSamplers(const spirv_cross::SmallVector<spirv_cross::Resource>& images)
    {
        // All explicit bindings are gathered before any register is handed out, as a later sampler
        // may claim a low one. If only the second image is bound, to 0, the first gets 1.
        std::set<int> taken;
        for (const auto& image : images)
            if (compiler_.has_decoration(image.id, spv::DecorationBinding))
                taken.insert(
                    static_cast<int>(compiler_.get_decoration(image.id, spv::DecorationBinding)));
        int next = 0;
        for (const auto& image : images)
        {
            SKeShaderConstant c;
            // Read before the rename below, so this stays the source's name; glName is filled in
            // by reflect.
            c.name = compiler_.get_name(image.id);
            c.kind = EKeConstantKind::Sampler;
            if (compiler_.has_decoration(image.id, spv::DecorationBinding))
                c.registerIndex =
                    static_cast<int>(compiler_.get_decoration(image.id, spv::DecorationBinding));
            else
            {
                while (taken.count(next))
                    ++next;
                c.registerIndex = next;
                taken.insert(next);
            }
            const auto& type = compiler_.get_type(image.type_id);
            // Every dimension other than 3D and cube is reported as 2.
            c.samplerDimension = type.image.dim == spv::Dim3D     ? 3
                                 : type.image.dim == spv::DimCube ? 6
                                                                  : 2;
            c.elements = arrayLength(type);
            c.registerCount = c.elements;
            compiler_.set_name(image.id, prefix_ + "_s_" + c.name);
            samplers_.push_back({image.id, std::move(c)});
        }
    }

    void mapVertexInput(const spirv_cross::Resource& input)
    {
        const std::string semantic = semanticOf(compiler_, input.id);
        const auto& type = compiler_.get_type(input.type_id);
        const std::string expression =
            keVertexInputExpression(semantic, static_cast<int>(type.vecsize));
        // No built-in attribute fits this semantic. An input that is not instance data either
        // keeps the name it has.
        if (expression.empty())
        {
            // Instance data stays a generic attribute the draw finds by name.
            if (const char* name = keInstanceAttributeName(semantic))
                compiler_.set_name(input.id, name);
            return;
        }
        // The key in replaced_ must equal the name set on the compiler, because finish looks for
        // it in the generated text.
        const std::string name = "ke_attr_" + canonicalSemantic(semantic);
        compiler_.set_name(input.id, name);
        replaced_[name] = expression;
    }

    // Varyings meet by semantic, whatever the structs' member names are.
    void mapVarying(const spirv_cross::Resource& varying, bool isOutput)
    {
        // GLSL 1.20 links varyings by name, so both stages must build the same string: TEXCOORD
        // and TEXCOORD0 each give ke_var_TEXCOORD0.
        const std::string semantic = canonicalSemantic(semanticOf(compiler_, varying.id));
        const std::string name = "ke_var_" + semantic;
        compiler_.set_name(varying.id, name);
        // Both cases become macros for built-ins. For VPOS, GL's pixel centres are moved to whole
        // numbers, so x = 10.5 reads 10. The uniform can also flip y: with (600, -1),
        // gl_FragCoord.y = 0.5 gives 600 - 0.5 - 0.5 = 599.
        if (isOutput && semantic == "POSITION0")
            replaced_[name] = "gl_Position";
        else if (!isOutput && semantic == "VPOS0")
            replaced_[name] = "vec4(gl_FragCoord.x - 0.5, ke_VposAdjust.x + ke_VposAdjust.y * "
                              "gl_FragCoord.y - 0.5, 0.0, 0.0)";
    }

    bool isReplacedDeclaration(const std::string& line) const
    {
        if (line.rfind("attribute ", 0) != 0 && line.rfind("varying ", 0) != 0)
            return false;
        const size_t space = line.find_last_of(' ');
        if (space == std::string::npos || line.back() != ';')
            return false;
        // Takes what lies between the last space and the semicolon: "varying vec4 a;" has length
        // 15 and its last space at 12, so one character is taken from 13, "a".
        const std::string name = line.substr(space + 1, line.size() - space - 2);
        return replaced_.count(name) != 0;
    }

    void writeDefines(std::ostringstream& out) const
    {
        // The map is sorted by name, so the same shader gives the same text each time.
        for (const auto& [name, expression] : replaced_)
            out << "#define " << name << ' ' << expression << '\n';
    }

    spirv_cross::CompilerGLSL& compiler_;
    EKeShaderStage stage_;
    // Differs by stage, so that uniforms of the two stages cannot collide once they are linked
    // into one program.
    std::string prefix_;
    // Null until prepare sets it, so reflect may only run after prepare.
    SKeShaderReflection* reflection_ = nullptr;
    std::vector<Block> blocks_;
    std::vector<Sampler> samplers_;
    // Maps a generated identifier to the GLSL expression that stands in for it.
    std::map<std::string, std::string> replaced_;
};

bool toWords(std::span<const uint8_t> spirv, std::vector<uint32_t>& words, std::string& errors)
{
    // A SPIR-V header is five 32-bit words, 20 bytes, and the whole module is made of such words.
    if (spirv.size() < 20 || spirv.size() % 4 != 0)
    {
        errors = "Shader tokens are not a SPIR-V module";
        return false;
    }
    words.resize(spirv.size() / 4);
    // Copied because the byte span need not be aligned for 32-bit reads.
    std::memcpy(words.data(), spirv.data(), spirv.size());
    // Read in host byte order, so a module stored the other way round is refused too.
    if (words[0] != kSpirvMagic)
    {
        errors = "Shader tokens are not a SPIR-V module";
        return false;
    }
    return true;
}

} // namespace

std::string keVertexInputExpression(const std::string& semantic, int vectorSize)
{
    const SemanticName s = splitSemantic(semantic);
    // Sizes outside 1 to 4 would index past the swizzle table in adaptVector.
    if (vectorSize < 1 || vectorSize > 4)
        return {};
    if (s.base == "POSITION" && s.index == 0)
        return adaptVector("gl_Vertex", 4, vectorSize);
    if (s.base == "NORMAL" && s.index == 0)
        return adaptVector("gl_Normal", 3, vectorSize);
    if (s.base == "COLOR" && s.index == 0)
        return adaptVector("gl_Color", 4, vectorSize);
    if (s.base == "COLOR" && s.index == 1)
        return adaptVector("gl_SecondaryColor", 4, vectorSize);
    // A two-component TEXCOORD3 reads gl_MultiTexCoord3.xy; an index of 8 or more has no built-in
    // and gives an empty string.
    if (s.base == "TEXCOORD" && s.index < 8)
        return adaptVector("gl_MultiTexCoord" + std::to_string(s.index), 4, vectorSize);
    // Irrlicht feeds tangent vertices' tangents and binormals as the second
    // and third texture coordinate sets.
    if (s.base == "TANGENT" && s.index == 0)
        return adaptVector("gl_MultiTexCoord1", 4, vectorSize);
    if (s.base == "BINORMAL" && s.index == 0)
        return adaptVector("gl_MultiTexCoord2", 4, vectorSize);
    return {};
}

const char* keInstanceAttributeName(const std::string& semantic)
{
    const SemanticName s = splitSemantic(semantic);
    if (s.index != 0)
        return nullptr;
    // The semantic was upper-cased and lost its digits, so the table entries must be spelled that
    // way to match. KeGLSpriteInstances looks up its attribute locations by the names returned
    // here.
    for (int i = 0; i < 3; ++i)
        if (s.base == kSpriteInstanceSemantics[i])
            return kSpriteInstanceAttributes[i];
    return nullptr;
}

bool keSpirvToGlsl(std::span<const uint8_t> spirv, EKeShaderStage stage, SKeGlslShader& out,
                   std::string& outErrors)
{
    std::vector<uint32_t> words;
    if (!toWords(spirv, words, outErrors))
        return false;
    try
    {
        spirv_cross::CompilerGLSL compiler(std::move(words));
        const auto model = compiler.get_execution_model();
        const bool isVertex = model == spv::ExecutionModelVertex;
        // The first test catches a vertex module where another was asked for, and the reverse; the
        // second refuses models that are neither vertex nor fragment.
        if (isVertex != (stage == EKeShaderStage::Vertex) ||
            (!isVertex && model != spv::ExecutionModelFragment))
        {
            outErrors = "Shader tokens are for another shader stage";
            return false;
        }
        auto options = compiler.get_common_options();
        // This version still has the attribute and varying keywords that finish searches for, and
        // the gl_ attributes that the macros use.
        options.version = 120;
        options.es = false;
        // GLSL 1.20 has no uniform blocks, so their members must be reachable through
        // glGetUniformLocation.
        options.emit_uniform_buffer_as_plain_uniforms = true;
        compiler.set_common_options(options);

        Converter converter(compiler, stage);
        SKeGlslShader result;
        converter.prepare(result.reflection);
        const std::string glsl = compiler.compile();
        converter.reflect();
        result.source = converter.finish(glsl);
        // Assigned last, so a failure at any step leaves the caller's shader unchanged.
        out = std::move(result);
        return true;
    }
    catch (const std::exception& e)
    {
        // SPIRV-Cross reports modules it cannot parse or translate by throwing; the exception ends
        // here as an error text.
        outErrors = e.what();
        return false;
    }
}

int keSamplerUnit(EKeShaderStage stage, int samplerRegister)
{
    // Both stages may use the same register number, so vertex samplers are shifted by a base to
    // keep them off the pixel stage's low units.
    return stage == EKeShaderStage::Vertex ? KE_VERTEX_SAMPLER_UNIT_BASE + samplerRegister
                                           : samplerRegister;
}
