/*
 * Drives the shader compiler and the token-based material calls of the extension, mostly along
 * their failure paths. The fixture turns a test shader file, an entry point and a list of defines
 * into one compile call, and the tests then look at the result, the error string and the log.
 * Where a test needs source text of its own, it fills in the source structure directly. The last
 * two tests go on to whole materials: one swaps shader tokens under a live material and reads back
 * the drawn colour, the other reads the printed constant table.
 */
#include "tests/render/gl/KeGLTestSupport.h"

namespace
{

using irr::video::SColor;

class Compile : public KeGLTest
{
protected:
    bool compilePixel(const std::string& file, const char* entry,
                      const std::vector<SKeShaderDefine>& defines, irr::core::stringc* errors,
                      irr::video::E_PIXEL_SHADER_TYPE target = irr::video::EPST_PS_3_0)
    {
        const std::string text = keReadTestFile(keShaderPath(file));
        std::vector<SKeShaderDefine> list = defines;
        // The source receives a bare pointer without a length, so an empty entry closes the list.
        list.push_back({});
        SKeHlslSource source;
        source.text = text;
        source.entryPoint = entry;
        source.stage = EKeShaderStage::Pixel;
        source.pixelTarget = target;
        source.defines = list.data();
        source.includes = &includes;
        std::vector<uint8_t> code;
        const bool ok = ext->compileShader(source, code, errors);
        // Success and output must agree: a failed compile leaves the code empty, a good one does
        // not.
        EXPECT_EQ(ok, !code.empty());
        return ok;
    }

    static std::vector<SKeShaderDefine> defines(int count)
    {
        // Static because the returned defines hold raw pointers into these strings. Use a list
        // before a later call asks for more names, since growing the vector can move the strings.
        static std::vector<std::string> names;
        for (int i = static_cast<int>(names.size()); i < count; ++i)
            names.push_back("D" + std::to_string(i));
        std::vector<SKeShaderDefine> out;
        // Even entries get the value "38" and odd ones a null value, so both forms pass through
        // the compiler: D0 is "38", D1 has none.
        for (int i = 0; i < count; ++i)
            out.push_back({names[static_cast<size_t>(i)].c_str(), i % 2 ? nullptr : "38"});
        return out;
    }
};

TEST_F(Compile, ThirtyNineDefinesCompileAndFortyDoNot)
{
    irr::core::stringc errors;
    EXPECT_TRUE(compilePixel("Swap.hlsl", "ps_defines", defines(39), &errors)) << errors.c_str();
    EXPECT_FALSE(compilePixel("Swap.hlsl", "ps_defines", defines(40), &errors));
    EXPECT_STREQ(errors.c_str(), "Shader compilation failed, too many defines");

    // Without an error string to write to, the same message has to reach the log, there with a
    // prefix.
    KeLogCapture log;
    EXPECT_FALSE(compilePixel("Swap.hlsl", "ps_defines", defines(40), nullptr));
    EXPECT_TRUE(log.contains(
        "Compile shader compilation failed:Shader compilation failed, too many defines"))
        << log.text();
}

TEST_F(Compile, TargetOutsideTheListIsRefused)
{
    KeLogCapture log;
    EXPECT_FALSE(compilePixel("Swap.hlsl", "ps_red", {}, nullptr, irr::video::EPST_COUNT));
    EXPECT_TRUE(log.contains("Invalid HLSL pixel shader compilation target"));
    // The stage is left at its default, which the message expected below shows to be the vertex
    // stage.
    SKeHlslSource source;
    source.text = "float4 main() : POSITION { return 0; }";
    source.vertexTarget = irr::video::EVST_COUNT;
    std::vector<uint8_t> code;
    EXPECT_FALSE(ext->compileShader(source, code, nullptr));
    EXPECT_TRUE(log.contains("Invalid HLSL vertex shader compilation target"));
    // The target is valid again here, so the refusal comes from the empty text.
    source.text = {};
    source.vertexTarget = irr::video::EVST_VS_3_0;
    EXPECT_FALSE(ext->compileShader(source, code, nullptr));
}

TEST_F(Compile, ErrorsNameTheSourceAsMemoryWithItsLine)
{
    irr::core::stringc errors;
    EXPECT_FALSE(compilePixel("Broken.hlsl", "ps_main", {}, &errors));
    // The compiler is handed text and not a path, hence "memory" in place of a file name, followed
    // by line and column.
    EXPECT_NE(std::string(errors.c_str()).find("memory(5,1): error: "), std::string::npos)
        << errors.c_str();
    EXPECT_NE(std::string(errors.c_str()).find("Colour"), std::string::npos) << errors.c_str();
}

TEST_F(Compile, MissingIncludeFails)
{
    SKeHlslSource source;
    source.text = "#include \"Nowhere.hlsl\"\nfloat4 main() : COLOR0 { return 1; }";
    source.stage = EKeShaderStage::Pixel;
    source.includes = &includes;
    std::vector<uint8_t> code;
    irr::core::stringc errors;
    EXPECT_FALSE(ext->compileShader(source, code, &errors));
    EXPECT_NE(std::string(errors.c_str()).find("Nowhere.hlsl"), std::string::npos)
        << errors.c_str();
}

TEST_F(Compile, ReplacedTokensChangeTheMaterialAndBadOnesKeepIt)
{
    const auto vs = compile("Swap.hlsl", "vs_main", false);
    const auto red = compile("Swap.hlsl", "ps_red", true);
    const auto blue = compile("Swap.hlsl", "ps_blue", true);
    const int type = ext->addShaderMaterialFromTokens(vs, red, irr::video::EMT_SOLID, nullptr, 0);
    ASSERT_GE(type, 0);
    irr::video::SMaterial m;
    m.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(type);
    // Draws a full quad and returns the middle pixel. The material keeps the same type number
    // throughout, so a change of colour can come only from the tokens behind that number.
    const auto centre = [&]
    {
        return frame(SColor(255, 0, 0, 0), [&] { drawQuad(m, -1, -1, 1, 1); })
            .at(kSize / 2, kSize / 2);
    };
    EXPECT_EQ(centre(), SColor(255, 255, 0, 0));
    ASSERT_TRUE(ext->replaceShaderMaterialTokens(type, vs, blue, nullptr));
    EXPECT_EQ(centre(), SColor(255, 0, 0, 255));

    // Sixty-four equal bytes are no valid shader, so the replacement must fail, name the stage at
    // fault and leave the blue shader working.
    const std::vector<uint8_t> garbage(64, 0xab);
    irr::core::stringc errors;
    EXPECT_FALSE(ext->replaceShaderMaterialTokens(type, vs, garbage, &errors));
    EXPECT_NE(std::string(errors.c_str()).find("pixel shader tokens"), std::string::npos)
        << errors.c_str();
    EXPECT_EQ(centre(), SColor(255, 0, 0, 255));
    EXPECT_EQ(ext->addShaderMaterialFromTokens(garbage, blue, irr::video::EMT_SOLID, nullptr, 0),
              -1);
    // Vertex tokens where pixel tokens belong are refused, not linked.
    EXPECT_EQ(ext->addShaderMaterialFromTokens(vs, vs, irr::video::EMT_SOLID, nullptr, 0), -1);
}

TEST_F(Compile, PrintedConstantsListBothStages)
{
    KeIrrPtr<KeTestConstants> constants = KeIrrPtr<KeTestConstants>::adopt(new KeTestConstants);
    const int type = material("Textured.hlsl", {{"SCALE", "1"}}, constants.get());
    ASSERT_GE(type, 0);
    // Capture begins after the material is built, so the checks see what the print call writes and
    // not messages from compiling.
    KeLogCapture log;
    ext->printShaderConstants(type);
    EXPECT_TRUE(log.contains("Vertex Shader Constants\nName='WorldViewProj' RegisterIndex=0 "
                             "RegisterCount=4\n"))
        << log.text();
    EXPECT_TRUE(log.contains("Pixel Shader Constants\n")) << log.text();
    EXPECT_TRUE(log.contains("Name='Tint' RegisterIndex=4 RegisterCount=1\n")) << log.text();
}

} // namespace
