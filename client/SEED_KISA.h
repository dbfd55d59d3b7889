#ifndef SEED_KISA_H
#define SEED_KISA_H

// SEED block cipher (128-bit block, 128-bit key, 16 rounds).
// Key and block words are read from four-byte groups in little-endian order;
// round key words hold 32-bit values.

void SeedRoundKey(unsigned long* pdwRoundKey, unsigned char* pbUserKey);
void SeedEncrypt(unsigned char* pbData, unsigned long* pdwRoundKey);
void SeedDecrypt(unsigned char* pbData, unsigned long* pdwRoundKey);

#endif
