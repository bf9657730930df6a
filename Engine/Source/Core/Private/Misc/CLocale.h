#pragma once

#include <locale.h>

namespace UE::Core::Private
{
	// The "C" locale, so that number text never depends on the process locale.
	inline locale_t GetCLocale()
	{
		static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
		return CLocale;
	}
}
