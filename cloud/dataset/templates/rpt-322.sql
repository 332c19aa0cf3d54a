 select * from V_STOCKBILL where FTYPE=103 order by FInterID,FEntryID 
