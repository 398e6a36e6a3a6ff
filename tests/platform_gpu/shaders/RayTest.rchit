#version 460
#extension GL_EXT_ray_tracing : require
// Red where a ray meets the instance of ID 0, green for any other.
layout(location = 0) rayPayloadInEXT vec4 Colour;
hitAttributeEXT vec2 Barycentrics;
void main() { Colour = gl_InstanceCustomIndexEXT == 0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }
