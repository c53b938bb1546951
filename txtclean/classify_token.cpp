// The token test: word bytes, punctuation bytes and other bytes counted,
// then four tests in a fixed order (classify_counts).
#include "byte_classes.h"

int classify_token(const unsigned char *token)
{
    unsigned counts = 0;
    const unsigned char *p = token;
    for (; *p; ++p)
        counts += classes_in_use.weight[*p];
    return classify_counts(static_cast<int>(p - token), counts, token[0]);
}
