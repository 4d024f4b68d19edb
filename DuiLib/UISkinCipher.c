/* The traditional PKWARE decryption of skin archive entries, with minizip's own key schedule
   (crypt.h). The minizip library we link is built with decryption left out of unzip.c, so the kit
   reads encrypted entries raw and decrypts them here. crypt.h is C (it uses "register"). */
#include <zlib.h>

#include <minizip/crypt.h>

#include "UISkinCipher.h"

int DuiLibDecryptSkinEntry(const char* password, unsigned char* data, unsigned long size, int checkByte)
{
    unsigned long keys[3];
    const z_crc_t* table = get_crc_table();
    unsigned long i;
    init_keys(password, keys, table);
    for (i = 0; i < size; ++i) {
        int c = data[i];
        zdecode(keys, table, c);
        data[i] = (unsigned char)c;
    }
    return size >= DUILIB_SKIN_CRYPT_HEADER && data[DUILIB_SKIN_CRYPT_HEADER - 1] == (unsigned char)checkByte;
}
