#version 440
// A flat colour with a growing hole: the tutorial's welcome swept away without drawing what it
// covers into a texture first.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 centre;
    vec2 size;
    float radius;
    float feather;
    vec4 colour;
};

void main()
{
    float distanceFromCentre = length(qt_TexCoord0 * size - centre);
    float outside = smoothstep(radius - feather, radius, distanceFromCentre);
    fragColor = vec4(colour.rgb * colour.a, colour.a) * (outside * qt_Opacity);
}
