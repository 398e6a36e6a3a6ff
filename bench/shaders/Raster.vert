#version 450
// The bench scene's triangles as the rays see them: x and y across the
// target, z (0 to 1) the depth.
layout(location = 0) in vec3 Position;
void main() { gl_Position = vec4(Position.xy, Position.z, 1.0); }
