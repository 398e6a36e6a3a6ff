#!/usr/bin/env python3
"""Writes the small 3D model fixtures of the model tests (text formats only).

  textured_cube.obj/.mtl + cube_texture.ppm  a unit cube, every face showing
                                             the 2x2 texture (red, green / blue, white)
  skinned_strip.gltf    a strip of two quads along x, skinned to two bones
                        (Bone1 the child of Bone0 at x = 1); one animation of
                        2 s: Bone0 moves from y 0 to 2, Bone1 turns from 0 to
                        90 degrees about z
  still_strip.gltf      the same strip whose animation has one key (Bone0 at
                        y 1) and so no duration
  orange_strip.gltf     the skinned strip with one untextured material whose
                        base colour is orange (1, 0.5, 0)
  embedded_texture.gltf one quad whose base colour texture is a PNG embedded
                        as a data URI (the importer names it "*0")

Run it from anywhere: python3 tests/data/3dmodels/make_fixtures.py
"""
import base64
import json
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, text):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        f.write(text)


def cube():
    v = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
    vt = [(0, 0), (1, 0), (1, 1), (0, 1)]
    # Quads wound counter-clockwise seen from outside.
    faces = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (2, 3, 7, 6), (1, 2, 6, 5), (0, 4, 7, 3)]
    lines = ["# unit cube, 8 corners, 6 textured quads", "mtllib textured_cube.mtl", "o Cube"]
    lines += ["v %d %d %d" % p for p in v]
    lines += ["vt %d %d" % t for t in vt]
    lines.append("usemtl Checker")
    for f in faces:
        lines.append("f " + " ".join("%d/%d" % (i + 1, k + 1) for k, i in enumerate(f)))
    write("textured_cube.obj", "\n".join(lines) + "\n")
    write("textured_cube.mtl", "newmtl Checker\nKd 1 1 1\nmap_Kd cube_texture.ppm\n")
    write("cube_texture.ppm", "P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  255 255 255\n")


def buffer_view(blob, data, target=None):
    while len(blob) % 4:
        blob.append(0)
    view = {"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)}
    if target:
        view["target"] = target
    blob.extend(data)
    return view


def gltf_with(blob, doc, name):
    doc["asset"] = {"version": "2.0"}
    doc["buffers"] = [{"byteLength": len(blob),
                       "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(blob)).decode()}]
    write(name, json.dumps(doc, indent=1) + "\n")


def skinned_strip(still=False, colour=None):
    blob = bytearray()
    views, accessors = [], []

    def add(data, count, ctype, atype, target=None, minmax=None):
        views.append(buffer_view(blob, data, target))
        acc = {"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": atype}
        if minmax:
            acc["min"], acc["max"] = minmax
        accessors.append(acc)
        return len(accessors) - 1

    pos = [(x, y, 0.0) for x in (0.0, 1.0, 2.0) for y in (0.0, 1.0)]  # 6 vertices
    p = add(b"".join(struct.pack("<3f", *q) for q in pos), 6, 5126, "VEC3", 34962,
            ([0.0, 0.0, 0.0], [2.0, 1.0, 0.0]))
    # x = 0: Bone0 only; x = 1: half each; x = 2: Bone1 only.
    w = {0.0: (1.0, 0.0), 1.0: (0.5, 0.5), 2.0: (0.0, 1.0)}
    joints = add(b"".join(struct.pack("<4B", 0, 1, 0, 0) for _ in pos), 6, 5121, "VEC4", 34962)
    weights = add(b"".join(struct.pack("<4f", w[q[0]][0], w[q[0]][1], 0, 0) for q in pos), 6, 5126, "VEC4", 34962)
    idx = [0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5]
    i = add(struct.pack("<12H", *idx), 12, 5123, "SCALAR", 34963)
    ibm = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,  # Bone0 at the origin
           1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1]  # Bone1 at x = 1 (column-major)
    inv = add(struct.pack("<32f", *ibm), 2, 5126, "MAT4")
    if still:
        # One key at time 0: an animation of no duration.
        times = add(struct.pack("<f", 0.0), 1, 5126, "SCALAR", None, ([0.0], [0.0]))
        trans = add(struct.pack("<3f", 0, 1, 0), 1, 5126, "VEC3")
        rot = add(struct.pack("<4f", 0, 0, 0, 1), 1, 5126, "VEC4")
    else:
        times = add(struct.pack("<2f", 0.0, 2.0), 2, 5126, "SCALAR", None, ([0.0], [2.0]))
        trans = add(struct.pack("<6f", 0, 0, 0, 0, 2, 0), 2, 5126, "VEC3")
        h = math.sqrt(0.5)
        rot = add(struct.pack("<8f", 0, 0, 0, 1, 0, 0, h, h), 2, 5126, "VEC4")
    doc = {
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": [
            {"name": "Strip", "mesh": 0, "skin": 0},
            {"name": "Bone0", "children": [2]},
            {"name": "Bone1", "translation": [1, 0, 0]},
        ],
        "meshes": [{"name": "StripMesh", "primitives": [
            {"attributes": {"POSITION": p, "JOINTS_0": joints, "WEIGHTS_0": weights}, "indices": i}]}],
        "skins": [{"joints": [1, 2], "inverseBindMatrices": inv, "skeleton": 1}],
        "animations": [{"name": "Bend", "channels": [
            {"sampler": 0, "target": {"node": 1, "path": "translation"}},
            {"sampler": 1, "target": {"node": 2, "path": "rotation"}}],
            "samplers": [{"input": times, "output": trans, "interpolation": "LINEAR"},
                         {"input": times, "output": rot, "interpolation": "LINEAR"}]}],
        "accessors": accessors,
        "bufferViews": views,
    }
    name = "still_strip.gltf" if still else "skinned_strip.gltf"
    if colour:
        doc["materials"] = [{"name": "Orange", "pbrMetallicRoughness": {"baseColorFactor": colour,
                                                                        "metallicFactor": 0.0}}]
        doc["meshes"][0]["primitives"][0]["material"] = 0
        name = "orange_strip.gltf"
    gltf_with(blob, doc, name)


def png(width, height, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def embedded_texture():
    blob = bytearray()
    views, accessors = [], []

    def add(data, count, ctype, atype, target=None, minmax=None):
        views.append(buffer_view(blob, data, target))
        acc = {"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": atype}
        if minmax:
            acc["min"], acc["max"] = minmax
        accessors.append(acc)
        return len(accessors) - 1

    pos = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    p = add(b"".join(struct.pack("<3f", *q) for q in pos), 4, 5126, "VEC3", 34962, ([0, 0, 0], [1, 1, 0]))
    uv = add(b"".join(struct.pack("<2f", q[0], 1 - q[1]) for q in pos), 4, 5126, "VEC2", 34962)
    i = add(struct.pack("<6H", 0, 1, 2, 0, 2, 3), 6, 5123, "SCALAR", 34963)
    image = png(2, 1, [[0, 128, 255, 255, 255, 128, 0, 255]])
    doc = {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Quad", "mesh": 0}],
        "meshes": [{"name": "QuadMesh", "primitives": [
            {"attributes": {"POSITION": p, "TEXCOORD_0": uv}, "indices": i, "material": 0}]}],
        "materials": [{"name": "Embedded", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                                  "metallicFactor": 0.25}}],
        "textures": [{"source": 0}],
        "images": [{"uri": "data:image/png;base64," + base64.b64encode(image).decode()}],
        "accessors": accessors,
        "bufferViews": views,
    }
    gltf_with(blob, doc, "embedded_texture.gltf")


if __name__ == "__main__":
    cube()
    skinned_strip()
    skinned_strip(still=True)
    skinned_strip(colour=[1.0, 0.5, 0.0, 1.0])
    embedded_texture()
