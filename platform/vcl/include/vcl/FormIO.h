// Stored form descriptions: the text form that lists an object, its stored
// properties and its child objects:
//
//   object freeze: Tfreeze
//     Left = 192
//     Caption = 'freeze'
//     Font.Style = [fsBold]
//     object Ceyes1: TCeyes
//       Preview = True
//     end
//   end
//
// Values are integers, identifiers (True/False, enumerators, constants),
// strings ('text', with '' for a quote and #nnnn for any Unicode code point,
// pieces joined by juxtaposition: 'X'#65306) and sets ([a, b]).
#ifndef VCL_FORMIO_H
#define VCL_FORMIO_H

#include "vcl/Classes.h"

// Form descriptions compiled into the program, found by resource name (the
// form class's name in capitals, e.g. "TFREEZE").
void RegisterFormResource(const char* resourceName, const char* text);
const char* FindFormResource(const String& resourceName);

// How the loader puts each loaded child on its enclosing object: called once
// per child, after it is named and before its stored properties are applied,
// so positions are taken relative to the parent. The loader knows components
// only; the application object installs the controls' placement when it
// starts (TApplicationHost). Without it (nullptr) nothing is parented.
using TFormParenting = void (*)(TComponent* child, TComponent* parent);
void SetFormParenting(TFormParenting parenting);

// Applies a form description to `root`, in order: the root's own properties,
// then each child object: constructed by its class name (RegisterClass) with
// `root` as owner (and as parent when both are controls), named, its stored
// properties applied in their stored order through the class's property
// writers, the root's published field of that name bound to it, and events
// bound to the root's published methods by name. Every component loaded is
// in csLoading while this runs; Loaded() is called on each at the end.
// A failing writer raises EReadError "Error reading <Component>.<Property>: <message>";
// text that cannot be parsed raises EReadError with the line number; an
// unknown class raises EClassNotFound "Class <name> not found".
void ReadComponent(TComponent* root, const String& text);

// Stores `root` and the components it owns in the same text form: for each,
// the published properties whose value differs from the declared default,
// each read through the property's reader, in declaration order.
String WriteComponent(TComponent* root);

#endif
