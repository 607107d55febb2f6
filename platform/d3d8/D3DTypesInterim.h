// The three basic Direct3D value types, until the shared D3DTypes.h (which
// also carries the D3DX maths) takes their place.  Member names are the
// system's: _11.._44 and m for matrices, x, y, z for vectors.
#pragma once

#include <cstdint>

using D3DCOLOR = uint32_t;

struct D3DVECTOR {
    float x, y, z;
};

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
