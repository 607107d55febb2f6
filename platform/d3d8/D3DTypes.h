// The plain value types of Direct3D 8 that the engine and the device share.
//
// Only plain data lives here: a 4 x 4 float matrix, a 3-vector and the packed
// ARGB colour.  Never write these structs to a file as raw bytes.
#pragma once

#include <cstdint>

// 32-bit colour, alpha in the top byte, then red, green and blue.
using D3DCOLOR = uint32_t;

struct D3DVECTOR {
    float x;
    float y;
    float z;
};

// Row-major: element (r, c) is m[r][c], also named _<r+1><c+1>.  Row vectors
// multiply from the left (v x M); the translation sits in the fourth row.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};
