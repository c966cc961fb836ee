/*
 * Holds the GLSL source of the built-in programs as vertex and fragment strings, and a table that
 * names each program and pairs its two stages; get() hands out a table entry by its index. Several
 * programs share one stage: the position-texture-colour vertex stage feeds seven of them. The
 * sources use VN_MVPMatrix, VN_PMatrix and VN_Texture0 without declaring them, so they compile
 * only where those declarations are put ahead of the text.
 */
#include "engine/rendering/BuiltinShaders.h"

namespace vane {
namespace BuiltinShaders {
namespace {

// GLSL ES fragment shaders have no default float precision, so fragment sources that declare
// unqualified float varyings start with this block, joined to the raw string by literal
// concatenation; the GL_ES guard leaves the statement out for desktop GLSL.
#define VANE_LOWP_BLOCK "#ifdef GL_ES\nprecision lowp float;\n#endif\n"

// Position, texture coordinates and colour, through the model-view-projection.
const char* const kPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif
void main()
{
    gl_Position = VN_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// The same for vertices that already are in world coordinates.
const char* const kPositionTextureColorNoMVPVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif
void main()
{
    gl_Position = VN_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main()
{
    gl_Position = VN_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Texture coordinates only; the fragment stages paired with it take colour from the texture or a
// uniform.
const char* const kPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif
void main()
{
    gl_Position = VN_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// Colour and point size come from uniforms, so every vertex of a draw gets the same; gl_PointSize
// matters only when points are drawn.
const char* const kPositionUColorVert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
void main()
{
    gl_Position = VN_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// Premultiplies the vertex colour by its alpha: colour (1, 0.5, 0, 0.5) leaves as (0.5, 0.25, 0,
// 0.5).
const char* const kPositionLengthTextureColorVert = R"(
#ifdef GL_ES
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;
varying vec4 v_color;
varying vec2 v_texcoord;
#endif
void main()
{
    v_color = vec4(a_color.rgb * a_color.a, a_color.a);
    v_texcoord = a_texcoord;
    gl_Position = VN_MVPMatrix * a_position;
}
)";

// Flips the vertical texture coordinate: 0.25 becomes 0.75.
const char* const k3DPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 TextureCoordOut;
void main()
{
    gl_Position = VN_MVPMatrix * a_position;
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
}
)";

// Each joint takes three vec4 rows of the palette, 60 joints making 180; joint 2 reads rows 6, 7
// and 8. The first weight is always applied, the other three only when above zero, and the dot
// products with the weighted rows give the skinned x, y and z, with w fixed at 1.
const char* const k3DSkinPositionTextureVert = R"(
attribute vec3 a_position;
attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;
attribute vec2 a_texCoord;
const int SKINNING_JOINT_COUNT = 60;
uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];
varying vec2 TextureCoordOut;

vec4 getPosition()
{
    float blendWeight = a_blendWeight[0];
    int matrixIndex = int(a_blendIndex[0]) * 3;
    vec4 matrixPalette1 = u_matrixPalette[matrixIndex] * blendWeight;
    vec4 matrixPalette2 = u_matrixPalette[matrixIndex + 1] * blendWeight;
    vec4 matrixPalette3 = u_matrixPalette[matrixIndex + 2] * blendWeight;

    blendWeight = a_blendWeight[1];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[1]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
    }
    blendWeight = a_blendWeight[2];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[2]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
    }
    blendWeight = a_blendWeight[3];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[3]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
    }

    vec4 position = vec4(a_position, 1.0);
    vec4 skinned;
    skinned.x = dot(position, matrixPalette1);
    skinned.y = dot(position, matrixPalette2);
    skinned.z = dot(position, matrixPalette3);
    skinned.w = 1.0;
    return skinned;
}

void main()
{
    gl_Position = VN_MVPMatrix * getPosition();
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
}
)";

const char* const kPositionColorFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

const char* const kPositionTextureFrag = VANE_LOWP_BLOCK R"(
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = texture2D(VN_Texture0, v_texCoord);
}
)";

// Colour from the vertex, coverage from the texture's alpha alone, so the texture's colour
// channels are never read.
const char* const kPositionTextureA8ColorFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb,
                        v_fragmentColor.a * texture2D(VN_Texture0, v_texCoord).a);
}
)";

// The texture modulated per channel by the vertex colour.
const char* const kPositionTextureColorFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = v_fragmentColor * texture2D(VN_Texture0, v_texCoord);
}
)";

// Texels whose alpha is at or below VN_alpha_value are dropped, so nothing is written for them.
const char* const kPositionTextureColorAlphaTestFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform float VN_alpha_value;
void main()
{
    vec4 texColor = texture2D(VN_Texture0, v_texCoord);
    if (texColor.a <= VN_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

const char* const kPositionTextureUColorFrag = VANE_LOWP_BLOCK R"(
uniform vec4 u_color;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = texture2D(VN_Texture0, v_texCoord) * u_color;
}
)";

// step gives 1 inside the unit circle of the coordinates and 0 outside: (0.6, 0.8) has length 1
// and is kept, (1, 1) has length about 1.41 and is written as transparent black.
const char* const kPositionLengthTextureColorFrag = R"(
#ifdef GL_ES
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
varying vec4 v_color;
varying vec2 v_texcoord;
#endif
void main()
{
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// The alpha holds a distance with the edge at 0.5; smoothstep ramps over 0.46..0.54, so 0.5 gives
// half coverage, which the text colour's alpha then scales.
const char* const kLabelDistanceFieldNormalFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;
void main()
{
    vec4 color = texture2D(VN_Texture0, v_texCoord);
    float dist = color.a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

// alpha mixes from the effect colour to the text colour across the edge; mu, from the square root
// of the distance, keeps a fading glow outside it: distance 0.36 gives sqrt 0.6, mu about 0.10 and
// alpha 0, so the glow shows at a tenth of the effect colour's alpha.
const char* const kLabelDistanceFieldGlowFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
void main()
{
    float dist = texture2D(VN_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist);
    float mu = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// The texture's alpha times the text colour's alpha; the texture's colour is not read.
const char* const kLabelNormalFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;
void main()
{
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb,
                                          u_textColor.a * texture2D(VN_Texture0, v_texCoord).a);
}
)";

// Alpha holds the glyph and red the outline coverage; texels with no outline are discarded, the
// rest mix text over effect colour by the glyph coverage.
const char* const kLabelOutlineFrag = VANE_LOWP_BLOCK R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
void main()
{
    vec4 texel = texture2D(VN_Texture0, v_texCoord);
    float fontAlpha = texel.a;
    float outlineAlpha = texel.r;
    if (outlineAlpha > 0.0)
    {
        vec4 color = u_textColor * fontAlpha + u_effectColor * (1.0 - fontAlpha);
        gl_FragColor = v_fragmentColor * vec4(color.rgb, max(fontAlpha, outlineAlpha) * color.a);
    }
    else
    {
        discard;
    }
}
)";

// Every fragment gets u_color.
const char* const k3DColorFrag = R"(
#ifdef GL_ES
varying lowp vec4 DestinationColor;
#else
varying vec4 DestinationColor;
#endif
uniform vec4 u_color;
void main()
{
    gl_FragColor = u_color;
}
)";

// The texture times a uniform tint, read at the flipped coordinates from the 3D vertex stages.
const char* const k3DColorTextureFrag = R"(
#ifdef GL_ES
varying mediump vec2 TextureCoordOut;
#else
varying vec2 TextureCoordOut;
#endif
uniform vec4 u_color;
void main()
{
    gl_FragColor = texture2D(VN_Texture0, TextureCoordOut) * u_color;
}
)";

#undef VANE_LOWP_BLOCK

// The order here is the type number get() takes: entry 0 is ShaderPositionTextureColor, entry 17
// Shader3DSkinPositionTexture.
const BuiltinShaderSource kPrograms[kProgramCount] = {
    {"ShaderPositionTextureColor", kPositionTextureColorVert, kPositionTextureColorFrag},
    {"ShaderPositionTextureColor_noMVP", kPositionTextureColorNoMVPVert, kPositionTextureColorFrag},
    {"ShaderPositionTextureColorAlphaTest", kPositionTextureColorVert, kPositionTextureColorAlphaTestFrag},
    {"ShaderPositionTextureColorAlphaTest_NoMV", kPositionTextureColorNoMVPVert,
     kPositionTextureColorAlphaTestFrag},
    {"ShaderPositionColor", kPositionColorVert, kPositionColorFrag},
    {"ShaderPositionColor_noMVP", kPositionTextureColorNoMVPVert, kPositionColorFrag},
    {"ShaderPositionTexture", kPositionTextureVert, kPositionTextureFrag},
    {"ShaderPositionTexture_uColor", kPositionTextureVert, kPositionTextureUColorFrag},
    {"ShaderPositionTextureA8Color", kPositionTextureColorVert, kPositionTextureA8ColorFrag},
    {"ShaderPosition_uColor", kPositionUColorVert, kPositionColorFrag},
    {"ShaderPositionLengthTextureColor", kPositionLengthTextureColorVert, kPositionLengthTextureColorFrag},
    {"ShaderLabelDFNormal", kPositionTextureColorVert, kLabelDistanceFieldNormalFrag},
    {"ShaderLabelDFGlow", kPositionTextureColorVert, kLabelDistanceFieldGlowFrag},
    {"ShaderLabelNormal", kPositionTextureColorVert, kLabelNormalFrag},
    {"ShaderLabelOutline", kPositionTextureColorVert, kLabelOutlineFrag},
    {"Shader3DPosition", k3DPositionTextureVert, k3DColorFrag},
    {"Shader3DPositionTexture", k3DPositionTextureVert, k3DColorTextureFrag},
    {"Shader3DSkinPositionTexture", k3DSkinPositionTextureVert, k3DColorTextureFrag},
};

}  // namespace

// Null for a type outside 0..kProgramCount-1; otherwise a pointer into the static table, valid for
// the whole run.
const BuiltinShaderSource* get(int type) {
  if (type < 0 || type >= kProgramCount) return nullptr;
  return &kPrograms[type];
}

}  // namespace BuiltinShaders
}  // namespace vane
