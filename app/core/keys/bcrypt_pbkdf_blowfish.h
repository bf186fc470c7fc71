// Blowfish with bcrypt's expensive key schedule ("eksblowfish"), the block cipher under bcrypt_pbkdf.
// Only bcrypt_pbkdf uses it; OpenSSL 3 keeps Blowfish in its legacy provider and has no salted schedule.
#pragma once

#include "app/core/keys/key_bytes.h"

#include <cstdint>

class EksBlowfish {
  public:
    EksBlowfish(); // the initial state: the fractional hexadecimal digits of pi
    ~EksBlowfish();
    EksBlowfish(const EksBlowfish&) = delete;
    EksBlowfish& operator=(const EksBlowfish&) = delete;

    // The salted expansion: key mixed into the subkeys, data into the blocks encrypted to replace them.
    void expand(ByteView data, ByteView key);
    // The plain expansion; on the initial state it is Blowfish's ordinary key schedule.
    void expand0(ByteView key);
    void encipher(uint32_t& left, uint32_t& right) const;

  private:
    uint32_t p_[18];
    uint32_t s_[4][256];
};
