#pragma once

#include "core/option_word.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

// The texts the option windows show for an option list of the option tables.
inline const char *ItemText(const char *text)
{
    return text;
}

inline const char *ItemText(const TOptionItem &item)
{
    return item.Text;
}

template <typename Item, std::size_t N> QStringList ItemTexts(const std::array<Item, N> &items)
{
    QStringList texts;
    for (const Item &item : items)
        texts << QString::fromLatin1(ItemText(item));
    return texts;
}
