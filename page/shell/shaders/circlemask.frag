#version 440
// Keeps the part of a window-sized picture that lies inside a circle, with a soft edge: the
// tutorial's closing sweep. The effect may cover only part of the window (`corner`, `size`).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 centre;
    vec2 corner;
    vec2 size;
    vec2 window;
    float radius;
    float feather;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 position = corner + qt_TexCoord0 * size;
    float inside = 1.0 - smoothstep(radius - feather, radius, length(position - centre));
    fragColor = texture(source, position / window) * (inside * qt_Opacity);
}
