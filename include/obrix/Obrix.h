#pragma once

// The Obrix payment framework: everything a merchant application includes. Every header under obrix/ is
// public and may also be included on its own; the framework's other headers are not installed.

#include <obrix/ObrixVersion.h>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/PaymentRequest.h>
#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>
#include <obrix/Model/Service/PaymentRequestDelegate.h>
#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Model/Service/ServiceType.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Application.h>
#include <obrix/Platform/UI/ApplicationDelegate.h>
#include <obrix/Platform/UI/Picture.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/ViewTreeDump.h>
#include <obrix/Platform/UI/Window.h>
#include <obrix/Security/RSA/OpenSSLRSA.h>
#include <obrix/Security/RSA/QRFormatConvert.h>
#include <obrix/Security/RSA/QRSecCrypto.h>
#include <obrix/Util/HexText.h>
#include <obrix/Util/Logger.h>
#include <obrix/Util/Settings.h>
#include <obrix/Util/SystemLog.h>
