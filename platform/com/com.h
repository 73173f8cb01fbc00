// Everything of the component-object runtime in one include.
//
// A server object (in a shared library that links tessary_com):
//
//   TESSARY_INTERFACE_ID(IReceiver, "D9ED1A54-000E-4E59-8BA5-41C2ED082851")   // after `struct IReceiver : IDispatch`
//   inline constexpr IID DIID__IReceiverEvents = tessary::com::GuidFromText("4C60C639-22A1-44C3-AB84-C0EAE5940DCA");
//
//   template <class T>
//   class CProxy_IReceiverEvents : public IConnectionPointImpl<T, &DIID__IReceiverEvents> {
//   public:
//       HRESULT Fire_NewHDOP(double hdop) { return this->FireEvent(4, hdop); }
//   };
//
//   class CReceiver : public IDispatchImpl<IReceiver, CReceiver>,
//                     public IConnectionPointContainerImpl<CReceiver>,
//                     public CProxy_IReceiverEvents<CReceiver>,
//                     public CComObjectRootEx<CComMultiThreadModel>,
//                     public CComCoClass<CReceiver, &CLSID_Receiver> {
//   public:
//       BEGIN_COM_MAP(CReceiver)
//           COM_INTERFACE_ENTRY(IReceiver)
//           COM_INTERFACE_ENTRY(IDispatch)
//           COM_INTERFACE_ENTRY(IConnectionPointContainer)
//       END_COM_MAP()
//       BEGIN_CONNECTION_POINT_MAP(CReceiver)
//           CONNECTION_POINT_ENTRY(DIID__IReceiverEvents)
//       END_CONNECTION_POINT_MAP()
//       BEGIN_DISPATCH_TABLE(CReceiver)
//           DISP_PROPGET(1, u"CommPort", &IReceiver::get_CommPort)
//           DISP_PROPPUT(1, u"CommPort", &IReceiver::put_CommPort)
//           DISP_METHOD_RETVAL(9, u"StartTracking", &IReceiver::StartTracking)
//       END_DISPATCH_TABLE()
//       HRESULT FinalConstruct();
//       void FinalRelease();
//       ...
//   };
//
// and the entry points with a ServerModule (registration.h). Objects made
// inside the server: CComObject<CGPSPosition>::CreateInstance, or
// tessary::com::CreateComObject<CGPSPosition>(&position); an object that
// lives for one event only: CComObjectStack<CGPSConstellation>.
//
// A client:
//
//   CoInitializeEx(nullptr, COINIT_MULTITHREADED);
//   CComPtr<IReceiver> receiver;
//   HRESULT hr = receiver.CoCreateInstance(CLSID_Receiver, nullptr, 23);
//
// and an event sink: a class with IDispatchImpl<IDispatch, CSink>, the
// row COM_INTERFACE_ENTRY_IID(DIID__IReceiverEvents, IDispatch) in its COM
// map and one DISP_METHOD row per event (void OnNewPosition(double, double,
// double) ...), advised with tessary::com::AdviseSink. A sink that lives
// inside its owner rather than on the heap is a CComObjectGlobal<CSink>.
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
