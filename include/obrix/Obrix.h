#pragma once

// The Obrix payment framework: everything a merchant application includes.

#include "obrix/ObrixVersion.h"

#include "Model/Error/ErrorCode.h"
#include "Model/Error/QUARNError.h"
#include "Model/Messages/PaymentRequest.h"
#include "Model/Messages/Response/DebitCreditResponse.h"
#include "Model/Messages/Response/NonDebitCreditResponse.h"
#include "Model/Messages/Response/PaymentResponse.h"
#include "Model/Service/PaymentRequestDelegate.h"
#include "Model/Service/PaymentRequestManager.h"
#include "Model/Service/ServiceType.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Security/RSA/OpenSSLRSA.h"
#include "Security/RSA/QRFormatConvert.h"
#include "Security/RSA/QRSecCrypto.h"
#include "Util/HexText.h"
#include "Util/Logger.h"
#include "Util/Settings.h"
