// The one way the engine includes Irrlicht. Irrlicht 1.8.5's XML parser
// header does not compile as C++20 (template-id constructors); the engine
// reads no XML through Irrlicht, so it is replaced by the declarations the
// other headers name. Including <irrlicht.h> directly fails to build.
#pragma once

#ifndef __IRR_XML_H_INCLUDED__
#define __IRR_XML_H_INCLUDED__
// Irrlicht's own names, declared as Irrlicht declares them.
// NOLINTBEGIN(readability-identifier-naming)
namespace irr::io
{
enum ETEXT_FORMAT
{
    ETF_ASCII,
    ETF_UTF8,
    ETF_UTF16_BE,
    ETF_UTF16_LE,
    ETF_UTF32_BE,
    ETF_UTF32_LE
};
class IFileReadCallBack;
class IXMLBase;
template <class char_type, class super_class> class IIrrXMLReader;
} // namespace irr::io
// NOLINTEND(readability-identifier-naming)
#endif

#include <irrlicht.h>
