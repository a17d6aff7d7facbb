#version 440
// Keeps the source inside (or, inverted, outside) a circle, with a soft edge: the tutorial's
// reveal and closing sweeps.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 centre;
    vec2 size;
    float radius;
    float feather;
    float invert;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    float distanceFromCentre = length(qt_TexCoord0 * size - centre);
    float inside = 1.0 - smoothstep(radius - feather, radius, distanceFromCentre);
    float keep = mix(inside, 1.0 - inside, invert);
    fragColor = texture(source, qt_TexCoord0) * (keep * qt_Opacity);
}
