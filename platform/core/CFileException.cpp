/*
 * Builds the French text of a file error box: a sentence chosen by m_cause, then the file name
 * between guillemets and a closing full stop.
 */
#include "CFileException.h"

CString CFileException::GetErrorMessage() const {
    const char* what = "Une erreur inattendue s'est produite avec le fichier";
    switch (m_cause) {
    case fileNotFound: what = "Fichier introuvable"; break;
    case accessDenied: what = "Accès refusé au fichier"; break;
    case sharingViolation: what = "Le fichier est utilisé par un autre programme"; break;
    case badSeek: what = "Impossible de revenir au début du fichier"; break;
    case hardIO: what = "Erreur de lecture dans le fichier"; break;
    case endOfFile: what = "Fin inattendue du fichier"; break;
    // The causes none and genericException, and any other value, keep the general sentence set
    // above.
    default: break;
    }
    CString text(what);
    text += " \xC2\xAB ";  // « file »
    text += m_strFileName;
    text += " \xC2\xBB.";
    return text;
}
