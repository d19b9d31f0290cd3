// Lattice noise, turbulence and the wave tables that the procedural patterns
// are built on. The tables are made once by Initialize_Noise before any
// rendering and only read afterwards (render threads share them).
#pragma once

#include <cstddef>

#include "scene/frame.h"

constexpr int HASH_TABLE_SIZE = 4096;
constexpr int RTABLE_SIZE = 267;
constexpr int SINTAB_SIZE = 1000;
constexpr int NUMBER_OF_WAVES = 10;

extern unsigned short hashTable[HASH_TABLE_SIZE];
extern double RTable[RTABLE_SIZE];
extern double sintab[SINTAB_SIZE];
extern Vector Wave_Sources[NUMBER_OF_WAVES];
extern double frequency[NUMBER_OF_WAVES];
extern const unsigned short crctab[256];

void Initialize_Noise();

double Noise(double x, double y, double z);
void DNoise(Vector &result, double x, double y, double z);
double Turbulence(double x, double y, double z);
void DTurbulence(Vector &result, double x, double y, double z);
double cycloidal(double value);
double Triangle_Wave(double value);

// Helpers of the table construction.
unsigned short Crc16(const unsigned char *bytes, std::size_t length);
unsigned short R(const Vector &v);
