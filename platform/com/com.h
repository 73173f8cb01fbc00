// Everything of the component-object runtime in one include.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_types.h"
#include "platform/com/connection_point.h"
#include "platform/com/creation.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/com/variant.h"
